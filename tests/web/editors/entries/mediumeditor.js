// MediumEditor with its defaults; the output is getContent().
import MediumEditor from 'medium-editor';
import 'medium-editor/dist/css/medium-editor.css';

const root = document.querySelector('#editor');
root.style.border = '1px solid #888';
const editor = new MediumEditor(root);
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => root,
  output: () => editor.getContent(),
};
