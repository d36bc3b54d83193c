// Quill with its snow theme; the output is the semantic HTML Quill offers for
// use outside the editor.
import Quill from 'quill';
import 'quill/dist/quill.snow.css';

const quill = new Quill('#editor', { theme: 'snow' });
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => quill.root,
  output: () => quill.getSemanticHTML(),
};
