// braft-editor (on Draft.js) in React; the output is toHTML().
import * as braft from 'braft-editor';
import 'braft-editor/dist/index.css';
import React from 'react';
import { createRoot } from 'react-dom/client';

// Its CommonJS build exports the editor as `default`.
const BraftEditor = braft.default.default ?? braft.default;
let state = null;
function App() {
  const [editorState, setEditorState] = React.useState(() => BraftEditor.createEditorState(null));
  state = editorState;
  return React.createElement(BraftEditor, { value: editorState, onChange: setEditorState });
}
const root = document.querySelector('#editor');
createRoot(root).render(React.createElement(App));
window.editorHarness = {
  ready: new Promise((resolve) => {
    const wait = () => (root.querySelector('[contenteditable="true"]') ? resolve() : requestAnimationFrame(wait));
    wait();
  }),
  target: () => root.querySelector('[contenteditable="true"]'),
  output: () => state.toHTML(),
};
