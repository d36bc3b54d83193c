// What the rich-text editors articles are posted in make of the page's
// copy: each editor runs in headless Chromium, the page (build/web/index.html)
// lays out an article and 复制结果 puts its text and HTML form on the
// clipboard, Ctrl+V pastes them into the editor, and the editor's own output
// is read back and judged: a paragraph for each line, each indented, the
// title apart and pushed right, nothing empty, the same characters.
//
// PENNWICK_EDITORS_MEASURE=1 also pastes each candidate HTML form of the same
// result, written here, and holds each editor to the outcomes recorded for
// them: the measurement the page's form was chosen by. Every run writes the
// table of what survived to build/results.md and a screenshot of each editor
// after the page's paste to build/screenshots/.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from '../browser.mjs';
import {
  ARTICLE, BUILD, EDITORS, LINES, LOSING, MEASURE, PARAGRAPHS, RESULT, TITLE, build, judge, paste, serve, writeTable,
} from './harness.mjs';

const SHOTS = path.join(BUILD, 'screenshots');

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const NBSP = '&nbsp;';

// How a paragraph line (n leading spaces, then text) is written.
const PARAGRAPH_FORMS = {
  'A text-indent:2em': (n, t) => `<p style="text-indent:2em">${t}</p>`,
  'B n×U+00A0': (n, t) => `<p>${NBSP.repeat(n)}${t}</p>`,
  'C n/4×U+3000': (n, t) => `<p>${'\u3000'.repeat(n / 4)}${t}</p>`,
  'D spaces, p pre-wrap': (n, t) => `<p style="white-space:pre-wrap">${' '.repeat(n)}${t}</p>`,
  'E1 n×U+00A0, p pre-wrap': (n, t) => `<p style="white-space:pre-wrap">${NBSP.repeat(n)}${t}</p>`,
  'E2 U+00A0 and space alternating': (n, t) => `<p>${'&nbsp; '.repeat(n / 2)}${t}</p>`,
  'E3 spaces in a span pre': (n, t) => `<p><span style="white-space:pre">${' '.repeat(n)}</span>${t}</p>`,
  'E4 text-indent:2em and n/4×U+3000': (n, t) => `<p style="text-indent:2em">${'\u3000'.repeat(n / 4)}${t}</p>`,
  'E5 n/4×U+3000, p pre-wrap': (n, t) => `<p style="white-space:pre-wrap">${'\u3000'.repeat(n / 4)}${t}</p>`,
  'F n×U+00A0, div pre-wrap': (n, t) => `<div style="white-space:pre-wrap">${NBSP.repeat(n)}${t}</div>`,
};
// How the title line (48 leading spaces, then the title) is written.
const TITLE_FORMS = {
  'text-align:right': (n, t) => `<p style="text-align:right">${t}</p>`,
  'text-align:center': (n, t) => `<p style="text-align:center">${t}</p>`,
  '48×U+00A0': (n, t) => `<p>${NBSP.repeat(n)}${t}</p>`,
  '48×U+00A0, p pre-wrap': (n, t) => `<p style="white-space:pre-wrap">${NBSP.repeat(n)}${t}</p>`,
  '48×U+00A0, div pre-wrap': (n, t) => `<div style="white-space:pre-wrap">${NBSP.repeat(n)}${t}</div>`,
  'padding-left:24em': (n, t) => `<p style="padding-left:24em">${t}</p>`,
  'margin-left:24em': (n, t) => `<p style="margin-left:24em">${t}</p>`,
};

// The HTML fragment for a result: a block a line, with `separator` between
// the blocks.
function fragment(result, paragraphForm, titleForm, separator) {
  return result.split(/\r\n/).map((line) => {
    const [, lead, text] = /^( *)(.*)$/s.exec(line);
    const form = lead.length === 48 ? titleForm : paragraphForm;
    return form(lead.length, escape(text));
  }).join(separator);
}

// Each paragraph form with the title as U+00A0s, each title form with the
// paragraphs as U+00A0s, a line break between the blocks (as a hand-written
// page has them); then, with nothing between the blocks (as the page writes
// them), the <p> form the page gave before, the page's form (a <div> a line),
// and the page's form of a result with a URL in a last paragraph.
const OLD = ['E1 n×U+00A0, p pre-wrap', '48×U+00A0, p pre-wrap'];
const BEST = ['F n×U+00A0, div pre-wrap', '48×U+00A0, div pre-wrap'];
const SAMPLE_ROWS = [
  ...Object.keys(PARAGRAPH_FORMS).filter((p) => !p.startsWith('F ')).map((p) => [p, '48×U+00A0', '\n']),
  ...Object.keys(TITLE_FORMS).filter((t) => !t.startsWith('48×U+00A0')).map((t) => ['B n×U+00A0', t, '\n']),
  [...OLD, ''],
  [...BEST, ''],
  [...BEST, '', 'with a URL'],
];
const URL_LINE = '详见 https://example.com/spring';

// What each editor keeps, one code a row of SAMPLE_ROWS in order: 'i' the
// paragraphs indented, 't' the title pushed right, '-' where lost; '!' adds
// that the paragraphs are not one to one or some are empty (a block, or a
// line of one), '~' that the text's characters changed. Columns: the
// paragraph forms A to E5, the title forms, the page's <p> form before, the
// page's form, and the page's form of a result with a URL.
//                    A    B    C    D    E1   E2   E3   E4   E5   rght cntr pad  marg p    div  url
const EXPECTED = {
  'quill':            '-t   it   -t   -t   it   it   -t   -t   -t   it   it   i-   i-   it   it   it',
  'tinymce':          '-t   --!~ --!~ -t   it   --!~ --!~ it   it   i-   i-   i-   i-   it   it   it',
  'ckeditor5':        '-t   it   it   it   it   it   it   it   it   i-   i-   i-   i-   it   it   it',
  'ckeditor5-align':  '-t   it   it   it   it   it   it   it   it   it   it   i-   it   it   it   it',
  'tiptap':           '-t   it   it   -t   it   it   -t   it   it   i-   i-   i-   i-   it   it   it',
  'lexical':          '-t   it   it   it   it   it   it   it   it   it   it   i-   i-   it   it   it',
  'wangeditor':       'it   it   it   it   it   it   -t   it   it   it   it   i-   i-   it   it   it',
  'ckeditor4':        '-t   it   it   -t   it   it   -t   it   it   i-   i-   i-   i-   it   it   it',
  'kindeditor':       'it   it   it   -t   it   it   -t   it   it   it   it   i-   it   it   it   it',
  'simditor':         '-t   it   it   -t   it   it   -t   it   it   it   it   i-   it   it   it   it',
  'froala':           'it   it   it   it   it   it   it   it   it   it   it   it   it   it   it   it',
  'jodit':            'it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it   it   it',
  'summernote':       'it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it!  it   it   it',
  'squire':           'it!  it!  it!  -t!  it!  it!  -t!  it!  it!  it!  it!  it!  it!  it!  it   it',
  'trix':             '-t!~ it!~ -t!~ it!~ it!~ it!~ it!~ -t!~ it!~ i-!~ i-!~ i-!~ i-!~ it!  it   it',
  'prosemirror':      '-t   it   it   -t   it   it   -t   it   it   i-   i-   i-   i-   it   it   it',
  'draftjs':          '--   --   --   --   --   --   --   --   --   --   --   --   --   --   --   --',
  'braft':            'i-   --   i-   --   --   --   --   i-   i-   -t   -t   --   --   --   --   --',
  'wangeditor4':      '-t!  it!  it!  -t!  it!  it!  -t!  it!  it!  i-!  i-!  i-!  i-!  it   it   --!~',
  'mediumeditor':     '-t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t   -t',
  'slate':            '--   --   --   --   --   --   --   --   --   --   --   --   --   --   --   --',
};

let server, origin, context, profile;
const rows = [];

before(async () => {
  mkdirSync(SHOTS, { recursive: true });
  await build();
  ({ server, origin } = await serve());
  ({ context, profile } = await launch('editors', { width: 800, height: 600 }));
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
});

after(async () => {
  writeTable(rows, 'results.md');
  await context?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// The page lays the article out and 复制结果 puts the result on the clipboard.
async function copyFromPage() {
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/pennwick.html`);
    await page.waitForSelector('html[data-ready="1"]');
    await page.setChecked('#ideographic', false);
    await page.fill('#text', ARTICLE);
    await page.click('#qqzone');
    await page.click('#copy');
    await page.waitForFunction(() => document.getElementById('status').textContent === '已复制到剪贴板。');
  } finally {
    await page.close();
  }
}

// The editors no form survives are only measured.
for (const name of EDITORS.filter((n) => !LOSING.includes(n))) {
  test(`${name} keeps the page's copy: paragraphs indented, the title apart and right`, async (t) => {
    await copyFromPage();
    const { output, blocks, pasted } = await paste(context, origin, name, null, path.join(SHOTS, `${name}.png`));
    const verdict = judge(blocks, LINES);
    // The page's copy is the form measured as the page's.
    const pageResult = ' '.repeat(48) + LINES[0] + LINES.slice(1).map((l) => `\r\n${' '.repeat(8)}${l}`).join('');
    assert.ok(pasted.html.includes(fragment(pageResult, PARAGRAPH_FORMS[BEST[0]], TITLE_FORMS[BEST[1]], '')),
      pasted.html);
    rows.push({ editor: name, paragraph: 'the page\'s copy', titleForm: 'the page\'s copy', ...verdict, output, pasted });
    t.diagnostic(`indent ${verdict.indent}, title ${verdict.title}, ${verdict.differences.join('; ')}`);
    assert.equal(verdict.code, 'it', JSON.stringify({ verdict, output }));
  });
}

for (const name of MEASURE ? EDITORS : []) {
  test(`what ${name} keeps of each form`, async (t) => {
    const codes = [];
    for (const [paragraph, titleForm, separator, variant] of SAMPLE_ROWS) {
      const result = variant ? `${RESULT}\r\n${' '.repeat(8)}${URL_LINE}` : RESULT;
      const html = fragment(result, PARAGRAPH_FORMS[paragraph], TITLE_FORMS[titleForm], separator);
      // The editors measured only are seen with the page's form.
      const shot = LOSING.includes(name) && paragraph === BEST[0] && !variant ? path.join(SHOTS, `${name}.png`) : null;
      const { output, blocks, pasted } = await paste(context, origin, name, html, shot, result);
      const verdict = judge(blocks, [TITLE, ...PARAGRAPHS, ...variant ? [URL_LINE] : []]);
      rows.push({ editor: name, paragraph: paragraph + (variant ? `, ${variant}` : ''), titleForm, ...verdict, output, pasted });
      t.diagnostic(`${paragraph}${variant ? `, ${variant}` : ''} | ${titleForm}: indent ${verdict.indent}, title ${verdict.title}, `
        + `one to one ${verdict.oneToOne}, empty ${verdict.empty}, same ${verdict.same} ${verdict.differences.join('; ')}`);
      writeFileSync(path.join(BUILD, `${name}.outputs.txt`), rows.filter((r) => r.editor === name)
        .map((r) => `## ${r.paragraph} | ${r.titleForm}\npasted: ${r.pasted.html}\noutput: ${r.output}\n`).join('\n'));
      codes.push(verdict.code);
    }
    assert.equal(codes.join(' '), EXPECTED[name].replace(/ +/g, ' '));
  });
}
