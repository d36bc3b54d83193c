// Debian's Chromium as the web tests start it: without the
// background-networking flags its connections are refused by this closed
// network, many at a time.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// A browser context in a fresh profile; returns it with the profile's folder.
// Headless unless `onDisplay`: then a window on the X display in DISPLAY,
// whose clipboard is that display's, shared with the other programs on it.
export async function launch(name, viewport, { onDisplay = false } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), `pennwick-${name}-`));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: [onDisplay ? '--ozone-platform=x11' : '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
      '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      // The offer to translate a Chinese page would take the keys meant for it.
      '--disable-features=Translate'],
    ignoreDefaultArgs: ['--headless'],
    headless: !onDisplay,
    viewport,
  });
  return { context, profile };
}
