// Squire on a bare element, DOMPurify (which it sanitizes pasted HTML with)
// as the global it looks for; the output is getHTML().
import DOMPurify from 'dompurify';
import Squire from 'squire-rte';

window.DOMPurify = DOMPurify;
const root = document.querySelector('#editor');
root.style.border = '1px solid #888';
const editor = new Squire(root);
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => root,
  output: () => editor.getHTML(),
};
