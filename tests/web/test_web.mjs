// The web edition driven in headless Chromium: every result the page shows is
// compared with the native formatter's (web_judge) on the same text.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const PAGE = process.env.PENNWICK_WEB_PAGE;
const JUDGE = process.env.PENNWICK_WEB_JUDGE;
const OUT = process.env.PENNWICK_WEB_OUT;
const FORMAT = process.env.PENNWICK_FORMAT;
for (const [name, file] of [['page', PAGE], ['judge', JUDGE], ['command-line formatter', FORMAT]]) {
  if (!file || !existsSync(file)) {
    console.error(`The ${name} ${file ?? '(unset)'} is missing: build the presets web and native first.`);
    process.exit(1);
  }
}
const PAGE_URL = pathToFileURL(PAGE).href;
const LAYOUTS = ['qqzone', 'blog'];
const SPACES48 = ' '.repeat(48);

let context, page, profile;
const consoleErrors = [];
const requests = [];
const figures = [];  // benchmark lines, also written to OUT/benchmark.txt

function report(t, line) {
  t.diagnostic(`benchmark: ${line}`);
  figures.push(line);
}

// A text area holds LF only: CR LF and a lone CR arrive as LF.
const asTextArea = (text) => text.replace(/\r\n?/g, '\n');
// Texts cross into the page as arrays of code units: a lone surrogate would
// not survive the trip as a string. The same two helpers serve in the page.
function unitHelpers() {
  return {
    fromUnits(list) {
      let s = '';
      for (let i = 0; i < list.length; i += 8192) s += String.fromCharCode(...list.slice(i, i + 8192));
      return s;
    },
    toUnits: (s) => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i)),
  };
}
const { fromUnits, toUnits: units } = unitHelpers();

// The native results for cases { text, layout, indent, keep }.
function judge(cases) {
  const parts = [];
  for (const c of cases) {
    const head = Buffer.alloc(8);
    head.writeUInt8(c.layout === 'blog' ? 1 : 0, 0);
    head.writeUInt8(c.indent, 1);
    head.writeUInt8(c.keep ? 1 : 0, 2);
    head.writeUInt32LE(c.text.length, 4);
    parts.push(head, Buffer.from(Uint16Array.from(units(c.text)).buffer));
  }
  const run = spawnSync(JUDGE, { input: Buffer.concat(parts), maxBuffer: 1 << 30 });
  assert.equal(run.status, 0, `web_judge failed: ${run.stderr}`);
  const out = run.stdout;
  const results = [];
  for (let at = 0; at < out.length;) {
    const length = out.readUInt32LE(at);
    at += 4;
    const list = new Uint16Array(out.buffer.slice(out.byteOffset + at, out.byteOffset + at + 2 * length));
    results.push(fromUnits(Array.from(list)));
    at += 2 * length;
  }
  assert.equal(results.length, cases.length);
  return results;
}

// Puts the text in the box as an edit would, through the box's own value.
async function setText(text) {
  await page.evaluate((list) => {
    const box = document.getElementById('text');
    box.value = fromUnits(list);
    box.dispatchEvent(new Event('input', { bubbles: true }));
  }, units(text));
}

async function getText() {
  return fromUnits(await page.evaluate(() => toUnits(document.getElementById('text').value)));
}

async function setOptions({ indent, keep }) {
  await page.setChecked('#ideographic', indent !== 0);
  if (indent !== 0) await page.fill('#ideographic-count', String(indent));
  await page.setChecked('#keep-latin', keep);
}

// Many cases at once inside the page, each pressed with the button's click().
async function pressAll(cases) {
  const found = await page.evaluate((cases) => cases.map((c) => {
    const $ = (id) => document.getElementById(id);
    $('text').value = fromUnits(c.text);
    $('ideographic').checked = c.indent !== 0;
    $('ideographic').dispatchEvent(new Event('change'));
    if (c.indent !== 0) $('ideographic-count').value = String(c.indent);
    $('keep-latin').checked = c.keep;
    $(c.layout).click();
    return toUnits($('text').value);
  }), cases.map((c) => ({ ...c, text: units(c.text) })));
  return found.map(fromUnits);
}

const show = (s) => JSON.stringify(s.length > 120 ? s.slice(0, 120) + '…' : s);

function seeded(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

before(async () => {
  mkdirSync(OUT, { recursive: true });
  ({ context, profile } = await launch('web', { width: 1000, height: 900 }));
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await context.addInitScript(`Object.assign(window, (${unitHelpers})())`);
  context.on('request', (r) => requests.push(r.url()));
  page = context.pages()[0] ?? await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
});

after(async () => {
  writeFileSync(path.join(OUT, 'benchmark.txt'), figures.map((line) => line + '\n').join(''));
  await context?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

test('the page opens from disk, ready to use, loading nothing else', async (t) => {
  await page.goto(PAGE_URL);
  await page.waitForSelector('html[data-ready="1"]');
  assert.equal(await page.isEnabled('#qqzone'), true);
  assert.equal(await page.textContent('#qqzone'), '格式化为QQ空间格式');
  assert.equal(await page.textContent('#blog'), '格式化为通常BLOG格式');
  assert.equal(await page.textContent('#copy'), '复制结果');
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(requests.filter((url) => url !== PAGE_URL && !url.startsWith('data:')), []);
  const interactive = await page.evaluate(() => performance.getEntriesByName('pennwick-interactive')[0].startTime);
  report(t, `interactive ${interactive.toFixed(1)} ms after navigation start`);
});

const TABLE = [
  '',
  '   \t\u3000\u00a0',
  '标题\n\n\u3000\u3000第一段。\n第二段。',
  '标题\r\n\r\n第一段。\r\n第二段。',
  '一行\r二行\r\n三行',
  '\n\n 开头空行的短段落\n正文正文正文正文正文正文正文正文正文正文',
  '正好二十个字正好二十个字正好二十个字正好二\n下一段',
  '十九个字十九个字十九个字十九个字十九个\n下一段',
  'Hello World, 2 apples and 3\tpears\u3000x y\n中 文 a  b',
  '结尾有换行\n\n',
  '\u2003\ufeff留下\u200b的\n😀😀😀😀😀😀😀😀😀😀\n',
  'a\n \n\u3000\n\tb',
  '\ufeff第一行够长所以前面不加空格，字节顺序标记留在开头\n下一段',
];
const OPTIONS = [
  { indent: 0, keep: false },
  { indent: 2, keep: false },
  { indent: 0, keep: true },
  { indent: 5, keep: true },
];

test('each button, with each option, gives the native result: the table', async () => {
  const cases = [];
  for (const text of TABLE) {
    for (const layout of LAYOUTS) {
      for (const o of OPTIONS) cases.push({ typed: text, text: asTextArea(text), layout, ...o });
    }
  }
  const expected = judge(cases);
  for (const [i, c] of cases.entries()) {
    await setText(c.typed);
    await setOptions(c);
    await page.click(`#${c.layout}`);
    assert.equal(await getText(), expected[i], `${c.layout} ${JSON.stringify(c)}`);
  }
});

test('the options as written out', async () => {
  const cases = [
    ['qqzone', { indent: 0, keep: false }, '标题\n正文 Hello  World', `${SPACES48}标题\n        正文HelloWorld`],
    ['qqzone', { indent: 2, keep: true }, '标题\n正文 Hello  World', `${SPACES48}标题\n\u3000\u3000正文Hello World`],
    ['blog', { indent: 3, keep: false }, '标题\n\n甲\n乙', `${SPACES48}标题\n\u3000\u3000\u3000甲\n\u3000\u3000\u3000乙`],
    ['blog', { indent: 0, keep: true }, 'a 中 b\n1 2', `${SPACES48}a中b\n    1 2`],
  ];
  for (const [layout, options, text, want] of cases) {
    const [got] = await pressAll([{ text, layout, ...options }]);
    assert.equal(got, want, `${layout} ${JSON.stringify(options)} ${show(text)}`);
  }
});

test('seeded random texts rich in special code units, through both buttons', async () => {
  const pieces = [' ', ' ', '\t', '\u00a0', '\u3000', '\u3000', '\n', '\n', '\n', '\r\n', '\r', 'a', 'Z', '7',
    '中', '文', '。', '\u2003', '\ufeff', '\u200b', '😀', '\ud800', '\udfff', '\u000b'];
  const random = seeded(20261215);
  const cases = [];
  for (let n = 0; n < 600; n++) {
    const length = Math.floor(random() * (n % 10 === 0 ? 400 : 40));
    let text = '';
    for (let i = 0; i < length; i++) text += pieces[Math.floor(random() * pieces.length)];
    const options = OPTIONS[Math.floor(random() * OPTIONS.length)];
    const indent = options.indent && 1 + Math.floor(random() * 8);
    for (const layout of LAYOUTS) cases.push({ text: asTextArea(text), layout, ...options, indent });
  }
  const expected = judge(cases);
  const got = await pressAll(cases);
  for (const [i, c] of cases.entries()) assert.equal(got[i], expected[i], `${c.layout} ${show(c.text)}`);
});

test('an indent count outside 1 to 8 is refused and the text left alone', async () => {
  await page.setChecked('#ideographic', false);
  assert.equal(await page.isDisabled('#ideographic-count'), true);
  await page.setChecked('#ideographic', true);
  for (const count of ['0', '9', '', '2.5']) {
    await setText('标题\n正文');
    await page.fill('#ideographic-count', count);
    await page.click('#qqzone');
    assert.equal(await getText(), '标题\n正文', `count ${JSON.stringify(count)}`);
    assert.equal(await page.textContent('#status'), '全角空格的个数请填 1 到 8。');
  }
  await page.fill('#ideographic-count', '2');
  await page.setChecked('#ideographic', false);
});

test('复制结果 puts the whole result on the clipboard', async () => {
  await page.evaluate(() => navigator.clipboard.writeText('before'));
  await setText('标题\n正文 😀\ud800 \u3000第二句');
  await page.click('#blog');
  const shown = await getText();
  await page.click('#copy');
  await page.waitForFunction(() => document.getElementById('status').textContent === '已复制到剪贴板。');
  const copied = await page.evaluate(async () => toUnits(await navigator.clipboard.readText()));
  // The system clipboard carries UTF-8: a lone surrogate arrives as U+FFFD.
  const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
  assert.equal(fromUnits(copied), shown.replace(lone, '\ufffd'));
});

test('复制结果 puts the HTML form beside the text, for rich-text editors', async () => {
  await setText('标题\n正文 😀<&> \u3000第二句');
  await page.click('#blog');
  await page.click('#copy');
  await page.waitForFunction(() => document.getElementById('status').textContent === '已复制到剪贴板。');
  const { plain, html } = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    const read = async (type) => (await item.getType(type)).text();
    return { plain: await read('text/plain'), html: await read('text/html') };
  });
  assert.equal(plain, ' '.repeat(48) + '标题\n    正文😀<&>第二句');
  const p = (spaces, text) => '<div style="white-space:pre-wrap">' + '&nbsp;'.repeat(spaces) + text + '</div>';
  assert.ok(html.includes(p(48, '标题') + p(4, '正文😀&lt;&amp;&gt;第二句')), html);
});

test('复制结果 keeps a U+FEFF the result starts with, in the text and in the HTML form', async () => {
  // The space goes, and the first line is too long for the title's spaces.
  const original = ' \ufeff' + '字'.repeat(25) + '\n正文';
  await setText(original);
  await page.click('#qqzone');
  const shown = await getText();
  assert.equal(shown[0], '\ufeff');
  await page.click('#copy');
  await page.waitForFunction(() => document.getElementById('status').textContent === '已复制到剪贴板。');
  // readText, as a paste does, gives the text as it stands; a Blob's text()
  // would take a leading U+FEFF for a byte-order mark.
  const { plain, html } = await page.evaluate(async () => {
    const [item] = await navigator.clipboard.read();
    return { plain: toUnits(await navigator.clipboard.readText()), html: await (await item.getType('text/html')).text() };
  });
  assert.equal(fromUnits(plain), shown);
  const cli = spawnSync(FORMAT, ['--layout', 'qqzone', '--html'], { input: Buffer.from(original) });
  assert.equal(cli.status, 0, String(cli.stderr));
  const body = /<body>\n(.*)\n<\/body>/s.exec(String(cli.stdout))[1];
  assert.ok(body.startsWith('<div style="white-space:pre-wrap">\ufeff字'), body);
  assert.ok(html.includes(body), html);
});

test('undo brings back the text before the last formatting, once, and not after an edit', async () => {
  const original = '标题\n\n 第一段 \n第二段';
  await setText(original);
  assert.equal(await page.isDisabled('#undo'), true);
  await page.click('#qqzone');
  const first = await getText();
  await page.click('#blog');
  assert.notEqual(await getText(), first);
  await page.click('#undo');
  assert.equal(await getText(), first);
  assert.equal(await page.isDisabled('#undo'), true);

  await setText(original);
  await page.click('#qqzone');
  await page.focus('#text');
  await page.keyboard.press('End');
  await page.keyboard.type('补');
  assert.equal(await page.isDisabled('#undo'), true);
});

test('the count is of UTF-16 code units, a line break counting one', async () => {
  for (const [text, count] of [['', 0], ['a😀\n中', 5], ['x\r\ny', 3]]) {
    await setText(text);
    assert.equal(await page.textContent('#count'), `字符数：${count}`);
  }
});

test('the view shows every space, ideographic space, tab, no-break space and line break', async () => {
  const text = 'a b\u3000\u3000c\td\u00a0e\n\nf 😀';
  await setOptions({ indent: 0, keep: false });
  await setText(text);
  await page.setChecked('#show-marks', true);
  await page.waitForFunction(() => document.querySelectorAll('#marks .m').length > 0);
  const view = await page.evaluate(() => {
    const marks = document.getElementById('marks');
    const count = (c) => marks.querySelectorAll(`.m.${c}`).length;
    return { text: marks.textContent, sp: count('sp'), ideo: count('ideo'), tab: count('tab'), nbsp: count('nbsp'), lf: count('lf') };
  });
  assert.deepEqual(view, { text: 'a·b□□c→d°e↵\n↵\nf·😀', sp: 2, ideo: 2, tab: 1, nbsp: 1, lf: 2 });
  await page.click('#qqzone');
  await page.waitForFunction(() => !document.getElementById('marks').textContent.includes('·b'));
  const formatted = await page.textContent('#marks');
  assert.equal(formatted, `${'·'.repeat(48)}abcde↵\n${'·'.repeat(8)}f😀`);
  await page.setChecked('#show-marks', false);
  assert.equal(await page.isHidden('#marks'), true);
});

// A generated article of `length` code units: titles, paragraphs opened by
// ideographic or ordinary spaces, blank and space-only lines, Latin words.
function article(length, random) {
  const words = ['软文', '格式化', '工具', '文章', '段落', '标题', 'Pennwick', 'QQ', '2026', '。', '，', '的', '了'];
  let s = '文章标题\n\n';
  while (s.length < length) {
    s += random() < 0.5 ? '\u3000\u3000' : '    ';
    const sentences = 3 + Math.floor(random() * 12);
    for (let i = 0; i < sentences; i++) {
      for (let w = 4 + Math.floor(random() * 20); w > 0; w--) {
        s += words[Math.floor(random() * words.length)];
        if (random() < 0.1) s += ' ';
      }
      s += '。';
    }
    s += random() < 0.3 ? '\n \n' : random() < 0.5 ? '\n\n' : '\n';
  }
  return s.slice(0, length);
}

// Two sizes: 1 MB as UTF-8 (about 480,000 code units), and 2 MiB as UTF-16
// (1,048,576 code units, about 2.2 MB as UTF-8).
test('1 MB articles: both buttons give the native result (benchmark)', async (t) => {
  const long = article(1 << 20, seeded(7));
  let cut = 0;
  for (let bytes = 0; bytes < 1e6; cut++) bytes += Buffer.byteLength(long[cut]);
  for (const [size, text] of [['1 MB as UTF-8', long.slice(0, cut)], ['2 MiB as UTF-16', long]]) {
    const cases = LAYOUTS.map((layout) => ({ text, layout, indent: 0, keep: false }));
    const expected = judge(cases);
    await setOptions({ indent: 0, keep: false });
    await setText(text);
    await page.evaluate(() => { window.article = document.getElementById('text').value; });
    for (const [i, c] of cases.entries()) {
      const times = [];
      for (let run = 0; run < 6; run++) {  // the first, warming up, is not counted
        times.push(await page.evaluate(async (id) => {
          const box = document.getElementById('text');
          box.value = window.article;
          box.dispatchEvent(new Event('input', { bubbles: true }));
          await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
          const t0 = performance.now();
          document.getElementById(id).click();
          const pressed = performance.now() - t0;
          const formatted = performance.getEntriesByName('pennwick-format').pop().duration;
          await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
          return [formatted, pressed, performance.now() - t0];
        }, c.layout));
      }
      assert.equal(await getText(), expected[i], `${size} ${c.layout}`);
      const median = (k) => times.slice(1).map((x) => x[k]).sort((a, b) => a - b)[2];
      report(t, `${c.layout}, ${size} (${text.length} code units): format ${median(0).toFixed(1)} ms, ` +
        `press ${median(1).toFixed(1)} ms, until painted ${median(2).toFixed(1)} ms (median of 5)`);
    }
  }
});

// A fresh page's module has 16 MiB; with growth refused, a text of 3 million
// code units cannot be laid out in it.
test('when memory runs out, the text stays, the message shows and a fresh formatter takes over', async () => {
  await page.reload();
  await page.waitForSelector('html[data-ready="1"]');
  const warnings = consoleErrors.length;
  const failed = await page.evaluate(() => {
    const grow = WebAssembly.Memory.prototype.grow;
    WebAssembly.Memory.prototype.grow = () => { throw new RangeError('no more memory'); };
    const box = document.getElementById('text');
    box.hidden = true;  // spares laying out the long text
    const text = '一段文字 text\n'.repeat(250000);
    box.value = text;
    document.getElementById('qqzone').click();
    WebAssembly.Memory.prototype.grow = grow;
    const kept = box.value === text;
    box.value = '';
    box.hidden = false;
    return { kept, status: document.getElementById('status').textContent };
  });
  assert.deepEqual(failed, { kept: true, status: '内存不足。' });
  await page.waitForFunction(() => !document.getElementById('qqzone').disabled);
  await setText('标题\n正文');
  await page.click('#qqzone');
  assert.equal(await getText(), `${SPACES48}标题\n        正文`);
  // The failed module says so on the console; nothing else may.
  assert.ok(consoleErrors.splice(warnings).every((line) => line.startsWith('Aborted(')));
});

test('reads on a phone: nothing wider than the screen; screenshots', async () => {
  await setText('春天的公园\n\n  周末和朋友去了城东的公园 ，樱花开得正好。\n \n\n  我们在湖边拍了很多照片，' +
    '用的是 Canon EOS R6 相机。\n\u3000\u3000傍晚回家的路上，大家都说下次还要再来。');
  await setOptions({ indent: 2, keep: true });
  await page.click('#qqzone');
  await page.setChecked('#show-marks', true);
  await page.screenshot({ path: path.join(OUT, 'screenshot.png'), fullPage: true });
  await page.setViewportSize({ width: 375, height: 740 });
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
  await page.screenshot({ path: path.join(OUT, 'phone.png'), fullPage: true });
  await page.setViewportSize({ width: 1000, height: 900 });
});

test('no console error and no request during the whole run', () => {
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(requests.filter((url) => url !== PAGE_URL && !url.startsWith('data:')), []);
});
