// Simditor with its default toolbar; the output is getValue().
import $ from 'jquery';
import Simditor from 'simditor';
import 'simditor/styles/simditor.css';

const area = document.createElement('textarea');
document.querySelector('#editor').append(area);
const editor = new Simditor({ textarea: $(area) });
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => editor.body[0],
  output: () => editor.getValue(),
  // It pastes into a hidden element and moves the text from there after a timeout.
  pasting: () => editor.clipboard.pasting || !!editor.clipboard._pasteBin,
};
