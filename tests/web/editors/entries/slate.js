// Slate's React editor with its default paste; Slate has no HTML output of
// its own, so each block's text goes out as a paragraph, escaped, as its
// docs serialize.
import React from 'react';
import { createRoot } from 'react-dom/client';
import { createEditor, Node } from 'slate';
import { Editable, Slate, withReact } from 'slate-react';
import { textBlocks } from './text-blocks.js';

const editor = withReact(createEditor());
function App() {
  return React.createElement(Slate, { editor, initialValue: [{ type: 'paragraph', children: [{ text: '' }] }] },
    React.createElement(Editable, { style: { minHeight: '260px', border: '1px solid #888' } }));
}
const root = document.querySelector('#editor');
createRoot(root).render(React.createElement(App));
window.editorHarness = {
  ready: new Promise((resolve) => {
    const wait = () => (root.querySelector('[contenteditable="true"]') ? resolve() : requestAnimationFrame(wait));
    wait();
  }),
  target: () => root.querySelector('[contenteditable="true"]'),
  output: () => textBlocks(editor.children.map((n) => Node.string(n))),
};
