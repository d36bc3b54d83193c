// Lexical's rich-text plugin on a bare editable element; the output is the
// HTML Lexical generates from its editor state.
import { createEditor } from 'lexical';
import { registerRichText, HeadingNode, QuoteNode } from '@lexical/rich-text';
import { $generateHtmlFromNodes } from '@lexical/html';

const root = document.querySelector('#editor');
root.contentEditable = 'true';
const editor = createEditor({ namespace: 'harness', nodes: [HeadingNode, QuoteNode], onError: (e) => { throw e; } });
editor.setRootElement(root);
registerRichText(editor);
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => root,
  output: () => editor.read(() => $generateHtmlFromNodes(editor, null)),
};
