// Tiptap with its starter kit.
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';

const editor = new Editor({ element: document.querySelector('#editor'), extensions: [StarterKit] });
window.editorHarness = {
  ready: Promise.resolve(),
  target: () => editor.view.dom,
  output: () => editor.getHTML(),
};
