// KindEditor self-hosted from the package (loaded by the page before this
// script, its theme, language and plugins from /kindeditor/); the output is
// html().
const area = document.createElement('textarea');
area.style.cssText = 'width:720px;height:260px';
document.querySelector('#editor').append(area);
// KindEditor calls afterCreate before create() returns.
window.editorHarness = {};
window.editorHarness.ready = new Promise((resolve) => {
  window.KindEditor.create(area, {
    basePath: '/kindeditor/',
    langType: 'zh-CN',
    afterCreate() {
      const editor = this;
      window.editorHarness.target = () => editor.edit.doc.body;
      window.editorHarness.clickTarget = () => editor.edit.iframe[0];
      window.editorHarness.output = () => editor.html();
      // It pastes into a hidden div and moves the text from there after a timeout.
      window.editorHarness.pasting = () => !!editor.edit.doc.querySelector('.__kindeditor_paste__');
      resolve();
    },
  });
});
