// Slate's React editor with its default paste; Slate has no HTML output of
// its own, so each block's text goes out as a paragraph, escaped, as its
// docs serialize.
import React from 'react';
import { mountReactEditor } from './react-root.js';
import { createEditor, Node } from 'slate';
import { Editable, Slate, withReact } from 'slate-react';
import { textBlocks } from './text-blocks.js';

const editor = withReact(createEditor());
function App() {
  return React.createElement(Slate, { editor, initialValue: [{ type: 'paragraph', children: [{ text: '' }] }] },
    React.createElement(Editable, { style: { minHeight: '260px', border: '1px solid #888' } }));
}
mountReactEditor(App, () => textBlocks(editor.children.map((n) => Node.string(n))));
