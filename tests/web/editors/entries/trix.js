// Trix with its hidden input, whose value (Trix's serialization of the
// document, what a form posts) is the output.
import 'trix';
import 'trix/dist/trix.css';

const ready = new Promise((resolve) => document.addEventListener('trix-initialize', resolve, { once: true }));
document.querySelector('#editor').innerHTML = '<input id="content" type="hidden"><trix-editor input="content"></trix-editor>';
window.editorHarness = {
  ready,
  target: () => document.querySelector('trix-editor'),
  output: () => document.getElementById('content').value,
};
