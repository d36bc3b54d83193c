// Draft.js's bare Editor in React; Draft has no HTML output of its own, so
// each block's text goes out as a paragraph, escaped (as Slate's docs
// serialize).
import { Editor, EditorState } from 'draft-js';
import 'draft-js/dist/Draft.css';
import React from 'react';
import { createRoot } from 'react-dom/client';
import { textBlocks } from './text-blocks.js';

let state = null;
function App() {
  const [editorState, setEditorState] = React.useState(() => EditorState.createEmpty());
  state = editorState;
  return React.createElement(Editor, { editorState, onChange: setEditorState });
}
const root = document.querySelector('#editor');
root.style.border = '1px solid #888';
createRoot(root).render(React.createElement(App));
window.editorHarness = {
  ready: new Promise((resolve) => {
    const wait = () => (root.querySelector('[contenteditable="true"]') ? resolve() : requestAnimationFrame(wait));
    wait();
  }),
  target: () => root.querySelector('[contenteditable="true"]'),
  output: () => textBlocks(state.getCurrentContent().getBlocksAsArray().map((b) => b.getText())),
};
