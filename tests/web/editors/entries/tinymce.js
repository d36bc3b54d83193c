// TinyMCE self-hosted from the package (loaded by the page before this
// script), with its default paste handling.
const ready = window.tinymce.init({
  target: document.querySelector('#editor'),
  license_key: 'gpl',
  base_url: '/tinymce',
  suffix: '.min',
  menubar: false,
  promotion: false,
  branding: false,
}).then(([editor]) => {
  window.editorHarness.target = () => editor.getBody();
  window.editorHarness.clickTarget = () => editor.iframeElement;
  window.editorHarness.output = () => editor.getContent();
});
window.editorHarness = { ready };
