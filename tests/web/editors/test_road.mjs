// The whole road a user takes from the Windows program to a rich-text
// editor: under Wine, on the X display of the Wine session, the article is
// laid out and copied from the window (or laid out on the clipboard by
// pennwick-format.exe --clipboard); Wine offers the clipboard to that display,
// its "HTML Format" as text/html; Chromium in a window on the same display
// pastes it with Ctrl+V into TinyMCE and CKEditor 5 (or the editors named in
// PENNWICK_EDITORS, as harness.mjs takes it), each judged as the page's copy
// is. While it runs, nudge_clipboard_owner.py keeps Wine's clipboard owner
// from leaving an answer to Chromium unsent. A screenshot of each editor
// after the paste goes to build/road/ARCH-ROAD/, and one of the display as the
// window left it, before the browser opens over it, to
// build/road/ARCH-window/display.png.
//
// Run by tests/ui/wine-test.sh ARCH road, which joins the Wine session and
// sets WINE, PENNWICK_ROAD_ARCH, PENNWICK_ROAD_DRIVER (the driver, a Unix
// path), PENNWICK_ROAD_BUILD (the build folder as Windows sees it) and
// PENNWICK_ROAD_OUT (the session's folder, a Unix path; its Windows form in
// PENNWICK_ROAD_OUT_WIN).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch } from '../browser.mjs';
import { ARTICLE, BUILD, EDITORS, LINES, build, judge, paste, serve, writeTable } from './harness.mjs';

const env = process.env;
const ARCH = env.PENNWICK_ROAD_ARCH;
const ROAD_EDITORS = env.PENNWICK_EDITORS ? EDITORS : ['tinymce', 'ckeditor5'];
const rows = [];
let server, origin, context, profile, nudger;

before(async () => {
  await build(ROAD_EDITORS);
  ({ server, origin } = await serve());
  nudger = spawn('python3', [fileURLToPath(new URL('nudge_clipboard_owner.py', import.meta.url))],
    { stdio: ['ignore', 'ignore', 'inherit'] });
});

after(async () => {
  writeTable(rows, `road-${ARCH}.md`);
  nudger?.kill();
  await context?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Starts the driver's hand-over and resolves, once it has copied, to a
// function that lets it close the program and resolves to its output.
async function handOver(road) {
  const driver = spawn(env.WINE, [env.PENNWICK_ROAD_DRIVER, `hand-over-${road}`, env.PENNWICK_ROAD_BUILD,
    env.PENNWICK_ROAD_OUT_WIN], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  const exited = new Promise((resolve) => driver.on('close', (code) => resolve(code)));
  const copied = new Promise((resolve) => driver.stdout.on('data', (chunk) => {
    output += chunk.toString().replace(/\r/g, '');
    if (output.includes('copied\n')) resolve(true);
  }));
  const finish = async () => {
    driver.stdin.end('\n');
    const code = await exited;
    return { code, output };
  };
  if (!await Promise.race([copied, exited.then(() => false)])) {
    const { code } = await finish();
    assert.fail(`the driver ended before copying (exit ${code}):\n${output}`);
  }
  return finish;
}

for (const road of ['window', 'cli']) {
  test(`${ARCH}: copied from ${road === 'window' ? 'the window' : 'pennwick-format.exe --clipboard'}, `
    + 'pasted into each editor: paragraphs indented, the title apart and right', { timeout: 300000 }, async (t) => {
    const shots = path.join(BUILD, 'road', `${ARCH}-${road}`);
    mkdirSync(shots, { recursive: true });
    writeFileSync(path.join(env.PENNWICK_ROAD_OUT, 'road-article.txt'), ARTICLE.replace(/\n/g, '\r\n'));
    const finish = await handOver(road);
    const verdicts = [];
    try {
      if (!context) {
        execFileSync('import', ['-window', 'root', path.join(shots, 'display.png')]);
        ({ context, profile } = await launch('road', { width: 800, height: 600 }, { onDisplay: true }));
      }
      for (const name of ROAD_EDITORS) {
        const { output, blocks, pasted } = await paste(context, origin, name, null, path.join(shots, `${name}.png`));
        const verdict = judge(blocks, LINES);
        rows.push({ editor: name, paragraph: `${road} copy`, titleForm: `${road} copy`, ...verdict });
        t.diagnostic(`${name}: indent ${verdict.indent}, title ${verdict.title} ${verdict.differences.join('; ')}`);
        verdicts.push({ name, code: verdict.code, pasted: pasted.html.slice(0, 200), output });
      }
    } finally {
      const { code, output } = await finish();
      t.diagnostic(output.trim());
      assert.equal(code, 0, output);
    }
    for (const v of verdicts) assert.equal(v.code, 'it', JSON.stringify(v));
  });
}
