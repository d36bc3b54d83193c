// Draft.js's bare Editor in React; Draft has no HTML output of its own, so
// each block's text goes out as a paragraph, escaped (as Slate's docs
// serialize).
import { Editor, EditorState } from 'draft-js';
import 'draft-js/dist/Draft.css';
import React from 'react';
import { mountReactEditor } from './react-root.js';
import { textBlocks } from './text-blocks.js';

let state = null;
function App() {
  const [editorState, setEditorState] = React.useState(() => EditorState.createEmpty());
  state = editorState;
  return React.createElement(Editor, { editorState, onChange: setEditorState });
}
const root = mountReactEditor(App, () => textBlocks(state.getCurrentContent().getBlocksAsArray().map((b) => b.getText())));
root.style.border = '1px solid #888';
