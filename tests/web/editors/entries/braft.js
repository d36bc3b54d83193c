// braft-editor (on Draft.js) in React; the output is toHTML().
import * as braft from 'braft-editor';
import 'braft-editor/dist/index.css';
import React from 'react';
import { mountReactEditor } from './react-root.js';

// Its CommonJS build exports the editor as `default`.
const BraftEditor = braft.default.default ?? braft.default;
let state = null;
function App() {
  const [editorState, setEditorState] = React.useState(() => BraftEditor.createEditorState(null));
  state = editorState;
  return React.createElement(BraftEditor, { value: editorState, onChange: setEditorState });
}
mountReactEditor(App, () => state.toHTML());
