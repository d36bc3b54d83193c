// CKEditor 5's classic editor with the plugins every build has.
import { ClassicEditor, Essentials, Paragraph, Bold, Italic } from 'ckeditor5';
import 'ckeditor5/ckeditor5.css';
import { startCkeditor } from './ckeditor5-start.js';

startCkeditor(ClassicEditor, [Essentials, Paragraph, Bold, Italic]);
