// wangEditor 4 (npm `wangeditor`) with its defaults; the output is
// txt.html().
import E from 'wangeditor';

const editor = new E('#editor');
editor.create();
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => editor.$textElem.elems[0],
  output: () => editor.txt.html(),
};
