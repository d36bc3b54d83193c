// Debian's Chromium, headless, as the web tests start it: without the
// background-networking flags its connections are refused by this closed
// network, many at a time.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// A browser context in a fresh profile; returns it with the profile's folder.
export async function launch(name, viewport) {
  const profile = mkdtempSync(path.join(tmpdir(), `pennwick-${name}-`));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    ignoreDefaultArgs: ['--headless'],
    viewport,
  });
  return { context, profile };
}
