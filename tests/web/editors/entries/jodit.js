// Jodit with pasted HTML kept as it is ("Keep", without asking); the output
// is its value.
import { Jodit } from 'jodit';
import 'jodit/es2021/jodit.min.css';

const editor = Jodit.make('#editor', {
  askBeforePasteHTML: false,
  askBeforePasteFromWord: false,
  defaultActionOnPaste: Jodit.constants.INSERT_AS_HTML,
});
window.editorHarness = {
  ready: editor.waitForReady(),
  target: () => editor.editor,
  output: () => editor.value,
};
