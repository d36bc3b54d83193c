// Summernote's lite build (no Bootstrap) self-hosted from the package, with
// jQuery as the global it needs (both loaded by the page before this
// script); the output is summernote('code').
const $ = window.jQuery;
const ready = new Promise((resolve) => {
  $('#editor').summernote({ height: 260, callbacks: { onInit: resolve } });
});
window.editorHarness = {
  ready,
  target: () => document.querySelector('.note-editable'),
  output: () => $('#editor').summernote('code'),
};
