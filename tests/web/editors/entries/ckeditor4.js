// CKEditor 4 self-hosted from the package (loaded by the page before this
// script, its skin, language and plugins from /ckeditor4/), with its default
// paste handling; the output is getData().
const area = document.createElement('textarea');
document.querySelector('#editor').append(area);
const ready = new Promise((resolve) => {
  const editor = window.CKEDITOR.replace(area, { versionCheck: false, language: 'zh-cn', height: 260 });
  editor.on('instanceReady', () => {
    window.editorHarness.target = () => editor.document.getBody().$;
    window.editorHarness.clickTarget = () => editor.window.$.frameElement;
    window.editorHarness.output = () => editor.getData();
    resolve();
  });
});
window.editorHarness = { ready };
