// The HTML of an editor that keeps plain text blocks and has no HTML output
// of its own: a paragraph a block, its text escaped, as Slate's docs
// serialize.
const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
export const textBlocks = (texts) => texts.map((t) => `<p>${escape(t)}</p>`).join('');
