// Froala with its default plugins (no licence key: its unlicensed banner
// shows); the output is html.get().
import FroalaEditor from 'froala-editor';
import 'froala-editor/css/froala_editor.pkgd.min.css';

const ready = new Promise((resolve) => {
  // eslint-disable-next-line no-new
  new FroalaEditor('#editor', {
    events: {
      initialized() {
        const editor = this;
        window.editorHarness.target = () => editor.el;
        window.editorHarness.output = () => editor.html.get();
        resolve();
      },
    },
  });
});
window.editorHarness = { ready };
