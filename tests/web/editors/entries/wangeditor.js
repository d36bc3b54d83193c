// wangEditor 5 in its default mode.
import '@wangeditor/editor/dist/css/style.css';
import { createEditor } from '@wangeditor/editor';

const editor = createEditor({ selector: '#editor', html: '<p><br></p>', config: {}, mode: 'default' });
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => document.querySelector('#editor [contenteditable="true"]'),
  output: () => editor.getHtml(),
};
