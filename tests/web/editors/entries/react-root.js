// A React editor rendered into #editor, and the harness's view of it: ready
// once its editable element is there.
import React from 'react';
import { createRoot } from 'react-dom/client';

export function mountReactEditor(App, output) {
  const root = document.querySelector('#editor');
  createRoot(root).render(React.createElement(App));
  const editable = () => root.querySelector('[contenteditable="true"]');
  window.editorHarness = {
    ready: new Promise((resolve) => {
      const wait = () => (editable() ? resolve() : requestAnimationFrame(wait));
      wait();
    }),
    target: editable,
    output,
  };
  return root;
}
