export function startCkeditor(ClassicEditor, plugins) {
  const ready = ClassicEditor.create(document.querySelector('#editor'), { licenseKey: 'GPL', plugins })
    .then((editor) => {
      window.editorHarness.target = () => editor.ui.view.editable.element;
      window.editorHarness.output = () => editor.getData();
    });
  window.editorHarness = { ready };
}
