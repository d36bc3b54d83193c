// What the editor tests share: the rich-text editors from npm bundled into
// local pages, a server for them and the web edition's page, the article and
// its QQ-layout result, a paste through the clipboard and Ctrl+V, and the
// judgement of what the editor made of it: a paragraph for each line, each
// indented, the title apart and pushed right, nothing empty, the same
// characters.
import assert from 'node:assert/strict';
import { createReadStream, existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const BUILD = path.join(HERE, 'build');
const MODULES = path.join(HERE, '..', 'node_modules');
const PAGE = process.env.PENNWICK_WEB_PAGE ?? path.join(HERE, '..', '..', '..', 'build', 'web', 'index.html');

// The editors the page's copy must survive; each has entries/NAME.js.
export const KEEPING = ['quill', 'tinymce', 'ckeditor5', 'ckeditor5-align', 'tiptap', 'lexical', 'wangeditor',
  'ckeditor4', 'kindeditor', 'simditor', 'froala', 'jodit', 'summernote', 'squire', 'trix', 'prosemirror'];
// Editors no form survives: only measured (PENNWICK_EDITORS_MEASURE=1).
export const LOSING = ['draftjs', 'braft', 'wangeditor4', 'mediumeditor', 'slate'];
export const MEASURE = process.env.PENNWICK_EDITORS_MEASURE === '1';
// PENNWICK_EDITORS=quill,tiptap measures only those.
export const EDITORS = process.env.PENNWICK_EDITORS?.split(',') ?? (MEASURE ? [...KEEPING, ...LOSING] : KEEPING);

// What an editor's page loads before its bundle, from the packages served
// under /PACKAGE/ (see serve()): editors that load their skins, languages and
// plugins at run time, or want jQuery as a global.
const PRELOADED = {
  tinymce: ['/tinymce/tinymce.min.js'],
  ckeditor4: ['/ckeditor4/ckeditor.js'],
  kindeditor: ['/kindeditor/kindeditor-all-min.js'],
  summernote: ['/jquery/dist/jquery.min.js', '/summernote/dist/summernote-lite.min.css',
    '/summernote/dist/summernote-lite.min.js'],
};
const SERVED = ['tinymce', 'ckeditor4', 'kindeditor', 'summernote', 'jquery'];

// The QQ-layout result of a short article: the title after 48 spaces, each
// paragraph after a line break and 8 spaces.
export const TITLE = '春季养生小常识';
export const PARAGRAPHS = [
  '春天万物复苏，气温变化大，注意保暖是第一要务。',
  '饮食宜清淡，多吃新鲜蔬菜，少吃油腻 & <早睡> 早起。',
  '保持心情愉快 😀 𠀀。',
];
export const RESULT = ' '.repeat(48) + TITLE + PARAGRAPHS.map((p) => '\r\n' + ' '.repeat(8) + p).join('');
// An article as pasted, whose QQ-layout result is RESULT (with LF, as the page writes it).
export const ARTICLE = TITLE + '\n\n' + PARAGRAPHS.map((p) => '\u3000\u3000' + p.replace(/ /g, '  ')).join('\n \n');
// The lines of the result as an editor should show them: the layout removes
// the article's spaces.
export const LINES = [TITLE, ...PARAGRAPHS.map((p) => p.replace(/ /g, ''))];

// Bundles the editors and writes a page for each into BUILD.
export async function build(names = EDITORS) {
  mkdirSync(BUILD, { recursive: true });
  await esbuild.build({
    entryPoints: names.map((name) => path.join(HERE, 'entries', `${name}.js`)),
    outdir: BUILD,
    bundle: true,
    format: 'iife',
    logLevel: 'error',
    loader: { '.svg': 'text' },
    // Draft.js reads Node's global.
    define: { global: 'globalThis' },
  });
  for (const name of names) {
    const css = existsSync(path.join(BUILD, `${name}.css`)) ? `<link rel="stylesheet" href="${name}.css">` : '';
    const before = (PRELOADED[name] ?? []).map((url) => url.endsWith('.css')
      ? `<link rel="stylesheet" href="${url}">` : `<script src="${url}"></script>`).join('');
    writeFileSync(path.join(BUILD, `${name}.html`), `<!doctype html>
<html lang="zh-CN"><meta charset="utf-8"><title>${name}</title>${css}
<style>body { margin: 16px; font-family: "WenQuanYi Micro Hei", sans-serif; }
#editor { width: 720px; min-height: 260px; } .w-e-text-container { min-height: 260px; }</style>
<div id="editor"></div>${before}<script src="${name}.js"></script></html>`);
  }
}

const TYPES = {
  '.html': 'text/html', '.htm': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2',
  '.woff': 'font/woff', '.ttf': 'font/ttf', '.eot': 'application/vnd.ms-fontobject', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.gif': 'image/gif', '.jpg': 'image/jpeg',
};

// The file a URL names: the web edition's page (/pennwick.html), a file of a
// package in SERVED (/PACKAGE/...), or one of BUILD; null for anything else,
// or a path that would leave its folder.
function fileFor(url) {
  if (url === '/pennwick.html') return PAGE;
  const [, first] = url.split('/');
  const root = SERVED.includes(first) ? path.join(MODULES, first) : BUILD;
  const file = path.resolve(root, '.' + (root === BUILD ? url : url.slice(first.length + 1)));
  return file.startsWith(root + path.sep) && existsSync(file) && statSync(file).isFile() ? file : null;
}

// Serves the editors' pages and the web edition's (/pennwick.html); resolves
// to the server and its origin.
export function serve() {
  const server = createServer((req, res) => {
    const file = fileFor(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ server, origin: `http://127.0.0.1:${server.address().port}` });
  }));
}


// Runs in the page: lays the output out in a box 640 px wide and reports, for
// each innermost block, its text, the characters it starts with, its own
// style and class, and how far from the box's left edge its first visible
// character stands.
function layOut(html) {
  const box = document.createElement('div');
  box.style.cssText = 'position:absolute;left:0;top:0;width:640px;font:16px "WenQuanYi Micro Hei";';
  const rules = document.createElement('style');
  rules.textContent = '.judged .ql-align-right{text-align:right}.judged .ql-align-center{text-align:center}'
    + '.judged p{margin:0}';
  box.className = 'judged';
  box.innerHTML = html;
  document.body.append(rules, box);
  const selector = 'p,h1,h2,h3,h4,h5,h6,li,pre,div,blockquote';
  const blocks = [...box.querySelectorAll(selector)].filter((b) => !b.querySelector(selector));
  const left = box.getBoundingClientRect().left;
  const out = blocks.map((block) => {
    const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
    let x = null;
    for (let node = walker.nextNode(); node && x === null; node = walker.nextNode()) {
      const at = node.data.search(/\S/);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + 1);
      x = Math.round(range.getBoundingClientRect().left - left);
    }
    // The lines the block takes, as the tops of its text's boxes and of its
    // line breaks: a block with a <br> before or after its text shows an
    // empty line though it is one block.
    const tops = new Set();
    const nodes = document.createTreeWalker(block, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    for (let node = nodes.nextNode(); node; node = nodes.nextNode()) {
      let rects = [];
      if (node.nodeType === Node.TEXT_NODE && /\S/.test(node.data)) {
        const range = document.createRange();
        range.selectNodeContents(node);
        rects = [...range.getClientRects()];
      } else if (node.nodeName === 'BR') {
        rects = [node.getBoundingClientRect()];
      }
      for (const r of rects) if (r.height > 0) tops.add(Math.round(r.top));
    }
    return {
      text: block.textContent,
      lines: tops.size,
      style: block.getAttribute('style') ?? '',
      spanStyles: [...block.querySelectorAll('[style]')].map((e) => e.getAttribute('style')),
      className: block.className,
      x,
    };
  });
  box.remove();
  rules.remove();
  return out;
}

// Names the characters a text starts with: '8×U+00A0', or counts of each
// when they take turns ('4×U+00A0+4×U+0020 interleaved').
const describeLead = (lead) => {
  const counts = new Map();
  let runs = 0;
  let last = null;
  for (const ch of lead) {
    const name = 'U+' + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
    counts.set(name, (counts.get(name) ?? 0) + 1);
    if (name !== last) runs++;
    last = name;
  }
  const list = [...counts].map(([name, n]) => `${n}×${name}`).join('+');
  return runs > counts.size ? `${list} interleaved` : list;
};

// The first character where two texts part: 'U+0020→U+00A0 at 18'.
function firstDifference(got, want) {
  const a = [...got];
  const b = [...want];
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const name = (ch) => ch === undefined ? 'end'
    : 'U+' + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
  return `${name(b[i])}→${name(a[i])} at ${i}`;
}

// Judges the laid-out blocks against the result's lines.
export function judge(blocks, lines) {
  // A block with no text, and each empty line of a block that has text.
  const empty = blocks.reduce((n, b) => n + (/\S/.test(b.text) ? b.lines - 1 : 1), 0);
  const full = blocks.filter((b) => /\S/.test(b.text));
  // An editor may write the spaces of its output as U+00A0 (Quill does), and
  // end a block with the white space of its source's layout, which is not
  // shown (KindEditor's html() puts each block's text on a line of its own).
  const bodies = full.map((b) => b.text.replace(/^\s+/, '').replace(/[ \t\n\r\f]+$/, '').replace(/\u00a0/g, ' '));
  const oneToOne = full.length === lines.length;
  const same = oneToOne && bodies.every((body, i) => body === lines[i]);
  const differences = oneToOne
    ? bodies.map((body, i) => body === lines[i] ? null : `line ${i}: ${firstDifference(body, lines[i])}`).filter(Boolean)
    : [];
  const paragraphs = oneToOne ? full.slice(1) : [];
  const indentKept = oneToOne && paragraphs.every((b) => b.x >= 12);
  const how = (b) => {
    const lead = describeLead(/^\s*/.exec(b.text)[0]);
    const indent = /text-indent[^;]*/.exec(b.style)?.[0];
    const pre = /white-space[^;]*/.exec([b.style, ...b.spanStyles].join(';'))?.[0];
    return [indent, lead, pre].filter(Boolean).join(', ') || 'nothing';
  };
  const title = oneToOne ? full[0] : null;
  const titleKept = !!title && title.x >= 160;
  const titleHow = title
    ? [/text-align[^;]*|padding-left[^;]*|margin-left[^;]*/.exec(title.style)?.[0],
      /ql-align-\w+/.exec(title.className)?.[0], describeLead(/^\s*/.exec(title.text)[0])]
      .filter(Boolean).join(', ') || 'nothing'
    : '-';
  return {
    indent: `${indentKept ? 'kept' : 'lost'} (${paragraphs.length ? how(paragraphs[0]) : '-'}; x=${paragraphs.map((b) => b.x).join('/')})`,
    title: `${titleKept ? 'kept' : 'lost'} (${titleHow}; x=${title?.x ?? '-'})`,
    code: (indentKept ? 'i' : '-') + (titleKept ? 't' : '-') + (oneToOne && empty === 0 ? '' : '!')
      + (same ? '' : '~'),
    oneToOne,
    empty,
    same,
    differences,
  };
}

// Opens the editor's page in the browser context, pastes the result with the
// given HTML and text (html null: what the clipboard holds) through the
// clipboard and Ctrl+V, saves a screenshot to `shot` (a path, or null for
// none), and returns the editor's output, its blocks as laid out and what the page's
// paste event carried.
export async function paste(context, origin, name, html, shot, plain = RESULT) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // Everything an editor loads comes from the server here.
  page.on('request', (r) => !r.url().startsWith(`${origin}/`) && !/^(data|blob):/.test(r.url())
    && errors.push(`${r.url()}: not from ${origin}`));
  page.on('requestfailed', (r) => errors.push(`${r.url()}: ${r.failure()?.errorText}`));
  page.on('response', (r) => r.status() >= 400 && errors.push(`${r.url()}: ${r.status()}`));
  try {
    await page.goto(`${origin}/${name}.html`);
    // Waited on with the wait's time limit: an editor that never gets ready
    // fails rather than holding the test.
    await page.waitForFunction(() => window.editorHarness?.ready !== undefined);
    await page.evaluate(() => {
      window.editorHarness.ready.then(() => { window.editorReady = 'ready'; }, (e) => { window.editorReady = String(e); });
    });
    await page.waitForFunction(() => window.editorReady !== undefined);
    assert.equal(await page.evaluate(() => window.editorReady), 'ready');
    await page.evaluate(async ([plain, markup]) => {
      if (markup !== null) {
        await navigator.clipboard.write([new ClipboardItem({
          'text/plain': new Blob([plain], { type: 'text/plain' }),
          'text/html': new Blob([markup], { type: 'text/html' }),
        })]);
      }
      const target = window.editorHarness.target();
      window.pasted = null;
      target.ownerDocument.addEventListener('paste', (e) => {
        window.pasted = { html: e.clipboardData.getData('text/html'), text: e.clipboardData.getData('text/plain') };
      }, { capture: true, once: true });
    }, [plain, html]);
    const target = await page.evaluateHandle(() => (window.editorHarness.clickTarget ?? window.editorHarness.target)());
    await target.click();
    await page.waitForFunction(() => {
      const t = window.editorHarness.target();
      return t.ownerDocument.activeElement === t || t.contains(t.ownerDocument.activeElement)
        || (t.ownerDocument.hasFocus() && t.isContentEditable);
    });
    await page.keyboard.press('Control+V');
    // Done when the output holds the start of every line and the editor, if
    // it pastes into a hidden element first and moves the text from there
    // later, says it is no longer pasting.
    const starts = plain.split(/\r\n/).map((line) => line.trim().slice(0, 2));
    await page.waitForFunction((marks) => {
      const output = window.pasted && !window.editorHarness.pasting?.() && window.editorHarness.output();
      return output && marks.every((mark) => output.includes(mark));
    }, starts);
    if (shot) await page.screenshot({ path: shot });
    const output = await page.evaluate(() => window.editorHarness.output());
    const blocks = await page.evaluate(layOut, output);
    const pasted = await page.evaluate(() => window.pasted);
    assert.deepEqual(errors, []);
    return { output, blocks, pasted };
  } catch (e) {
    // A wait that timed out says little: what the page reported says why.
    if (errors.length) e.message += `\npage errors and failed requests: ${errors.join('; ')}`;
    throw e;
  } finally {
    await page.close();
  }
}

// The results as a Markdown table in BUILD/FILE.
export function writeTable(rows, file) {
  const head = '| editor | paragraph form | title form | indent | title apart and right | one to one | empty | same characters |\n'
    + '| --- | --- | --- | --- | --- | --- | --- | --- |\n';
  writeFileSync(path.join(BUILD, file), head + rows.map((r) => `| ${r.editor} | ${r.paragraph} | ${r.titleForm} | ${r.indent} | ${r.title} | `
    + `${r.oneToOne ? 'yes' : 'NO'} | ${r.empty} | ${r.same ? 'yes' : `NO (${r.differences.join('; ')})`} |`).join('\n') + '\n');
}
