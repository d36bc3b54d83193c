// CKEditor 5 as sites often build it: alignment and block indent added.
import { ClassicEditor, Essentials, Paragraph, Bold, Italic, Alignment, Indent, IndentBlock } from 'ckeditor5';
import 'ckeditor5/ckeditor5.css';
import { startCkeditor } from './ckeditor5-start.js';

startCkeditor(ClassicEditor, [Essentials, Paragraph, Bold, Italic, Alignment, Indent, IndentBlock]);
