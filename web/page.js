// The page: a button press carries the text area's text through the formatter
// and back; around it the options, copy, undo, the count and the view of the
// spaces and line breaks.
(() => {
  'use strict';

  const OUT_OF_MEMORY = '内存不足。';
  const MARK_LIMIT = 100000;  // code units the whitespace view shows at most
  const CHUNK = 8192;         // code units turned into a string at a time
  const LAYOUTS = { qqzone: 0, blog: 1 };
  const DONE = { qqzone: '已格式化为QQ空间格式。', blog: '已格式化为通常BLOG格式。' };
  const MARKS = {
    ' ': ['sp', '·'], '\u3000': ['ideo', '□'], '\t': ['tab', '→'],
    '\u00a0': ['nbsp', '°'], '\n': ['lf', '↵\n'],
  };

  const $ = (id) => document.getElementById(id);
  const text = $('text');
  const marks = $('marks');
  const ideographic = $('ideographic');
  const ideographicCount = $('ideographic-count');
  const keepLatin = $('keep-latin');
  const undoButton = $('undo');
  const showMarks = $('show-marks');

  let formatter = null;
  let undo = null;  // { before, after } of the last formatting, while the box holds `after`
  let marksPending = 0;

  function say(message) {
    $('status').textContent = message;
  }

  function enableLayouts(on) {
    for (const id of Object.keys(LAYOUTS)) $(id).disabled = !on;
  }

  function load() {
    return createPennwick().then((module) => {
      formatter = module;
      enableLayouts(true);
      document.documentElement.dataset.ready = '1';
      performance.mark('pennwick-interactive');
    }, (error) => say('无法启动格式化程序：' + error));
  }

  // The formatter's result for `value`; throws when the module fails (it then cannot be used again).
  function format(value, layout, ideographicIndent, keepLatinSpaces) {
    const m = formatter;
    const n = value.length;
    const input = m._malloc(Math.max(2 * n, 2));
    if (!input) throw new RangeError(OUT_OF_MEMORY);
    let heap = m.HEAPU16;
    const base = input >> 1;
    for (let i = 0; i < n; i++) heap[base + i] = value.charCodeAt(i);
    const length = m._pennwick_format(input, n, layout, ideographicIndent, keepLatinSpaces ? 1 : 0);
    m._free(input);
    heap = m.HEAPU16;  // the memory may have grown: a fresh view
    const at = m._pennwick_result() >> 1;
    const result = toString(heap.subarray(at, at + length));
    m._pennwick_release();
    return result;
  }

  // The decoder keeps a leading U+FEFF and refuses a lone surrogate rather than
  // turning it into U+FFFD; such a text goes the slow way, unit by unit.
  const decoder = new TextDecoder('utf-16le', { fatal: true, ignoreBOM: true });
  function toString(units) {
    try {
      return decoder.decode(units);
    } catch {
      const parts = [];
      for (let i = 0; i < units.length; i += CHUNK) {
        parts.push(String.fromCharCode.apply(null, units.subarray(i, i + CHUNK)));
      }
      return parts.join('');
    }
  }

  function ideographicIndent() {
    if (!ideographic.checked) return 0;
    const count = Number(ideographicCount.value);
    return Number.isInteger(count) && count >= 1 && count <= 8 ? count : -1;
  }

  function press(name) {
    if (!formatter) return;
    const indent = ideographicIndent();
    if (indent < 0) {
      say('全角空格的个数请填 1 到 8。');
      ideographicCount.focus();
      return;
    }
    const before = text.value;
    let after;
    performance.mark('pennwick-format-start');
    try {
      after = format(before, LAYOUTS[name], indent, keepLatin.checked);
    } catch {
      formatter = null;
      enableLayouts(false);
      say(OUT_OF_MEMORY);
      load();
      return;
    }
    performance.clearMeasures('pennwick-format');
    performance.measure('pennwick-format', 'pennwick-format-start');
    performance.clearMarks('pennwick-format-start');
    text.value = after;
    undo = { before, after };
    changed(after);
    say(DONE[name]);
  }

  function undoFormatting() {
    if (!undo || text.value !== undo.after) return;
    text.value = undo.before;
    undo = null;
    changed();
    say('已撤销上次格式化。');
  }

  // The HTML form of `value` (UTF-8, from the module), which rich-text
  // editors keep where they collapse the layout's spaces; null when the
  // module cannot make it, and the text goes alone.
  function htmlOf(value) {
    const m = formatter;
    if (!m) return null;
    const n = value.length;
    const input = m._malloc(Math.max(2 * n, 2));
    if (!input) return null;
    const base = input >> 1;
    for (let i = 0; i < n; i++) m.HEAPU16[base + i] = value.charCodeAt(i);
    try {
      const length = m._pennwick_html(input, n);
      const at = m._pennwick_html_bytes();
      return new TextDecoder('utf-8').decode(m.HEAPU8.slice(at, at + length));
    } catch {
      return null;
    } finally {
      m._free(input);
    }
  }

  // The box's text exactly, and beside it its HTML form: through the
  // asynchronous clipboard where the browser has ClipboardItem, else through
  // a copy event that sets both. Strings, not Blobs: a Blob's bytes are read
  // back as UTF-8, which takes a leading U+FEFF for a byte-order mark.
  async function copy() {
    const value = text.value;
    const html = htmlOf(value);
    try {
      const items = { 'text/plain': value };
      if (html !== null) items['text/html'] = html;
      await navigator.clipboard.write([new ClipboardItem(items)]);
    } catch {
      const both = (event) => {
        event.clipboardData.setData('text/plain', value);
        if (html !== null) event.clipboardData.setData('text/html', html);
        event.preventDefault();
      };
      document.addEventListener('copy', both);
      text.focus();
      text.select();
      const copied = document.execCommand('copy');
      document.removeEventListener('copy', both);
      if (!copied) {
        say('无法复制，请全选文本框后手动复制。');
        return;
      }
    }
    say('已复制到剪贴板。');
  }

  function renderMarks() {
    marksPending = 0;
    if (!showMarks.checked) return;
    const value = text.value;
    const shown = value.length > MARK_LIMIT ? value.slice(0, MARK_LIMIT) : value;
    const fragment = document.createDocumentFragment();
    let start = 0;
    for (let i = 0; i < shown.length; i++) {
      const mark = MARKS[shown[i]];
      if (!mark) continue;
      if (i > start) fragment.append(shown.slice(start, i));
      const span = document.createElement('span');
      span.className = 'm ' + mark[0];
      span.textContent = mark[1];
      fragment.append(span);
      start = i + 1;
    }
    if (start < shown.length) fragment.append(shown.slice(start));
    if (shown !== value) {
      const more = document.createElement('p');
      more.className = 'more';
      more.textContent = `（只显示前 ${MARK_LIMIT} 个字符）`;
      fragment.append(more);
    }
    marks.replaceChildren(fragment);
  }

  // Called whenever the box's text changes to `value`.
  function changed(value = text.value) {
    $('count').textContent = `字符数：${value.length}`;
    undoButton.disabled = !(undo && value === undo.after);
    if (showMarks.checked && !marksPending) marksPending = requestAnimationFrame(renderMarks);
  }

  for (const name of Object.keys(LAYOUTS)) $(name).addEventListener('click', () => press(name));
  undoButton.addEventListener('click', undoFormatting);
  $('copy').addEventListener('click', copy);
  text.addEventListener('input', () => {
    undo = null;
    changed();
  });
  ideographic.addEventListener('change', () => {
    ideographicCount.disabled = !ideographic.checked;
  });
  showMarks.addEventListener('change', () => {
    marks.hidden = $('legend').hidden = !showMarks.checked;
    if (showMarks.checked) renderMarks();
    else marks.replaceChildren();
  });

  ideographicCount.disabled = !ideographic.checked;
  marks.hidden = $('legend').hidden = !showMarks.checked;
  changed();
  load();
})();
