// Debian's Chromium through playwright-core (which downloads no browser of its own), with a
// phone's screen: portrait 390 × 844 points, device pixel ratio 3, touch.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent:
    'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Mobile Safari/537.36',
};

const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

// A browser with a profile of its own on disk (so a relaunch finds what the page stored).
// close() ends it gracefully; kill() ends the process at once, as a phone killing the browser.
export async function launch(profile, screen = {}) {
  const own = !profile;
  const userDataDir = profile || mkdtempSync(join(tmpdir(), 'corvane-chromium-'));
  const args = [
    '--headless=new',
    '--enable-unsafe-swiftshader',
    '--use-angle=swiftshader',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium refuses its sandbox to root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    args,
    ignoreDefaultArgs: ['--headless'],
    ...phone,
    ...screen,
  });
  const browserProcess = context.browser()?.process?.() ?? null;
  return {
    context,
    userDataDir,
    async close() {
      await context.close().catch(() => {});
      if (own) rmSync(userDataDir, { recursive: true, force: true });
    },
    // The whole browser, killed as the system would: no unload, no goodbye.
    async kill() {
      const pages = context.pages();
      const pid = pages.length ? await processId(context) : null;
      if (pid) process.kill(pid, 'SIGKILL');
      await context.close().catch(() => {});
    },
    remove() {
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The browser's process id, from its own diagnostics.
async function processId(context) {
  const session = await context.newCDPSession(context.pages()[0]);
  const info = await session.send('SystemInfo.getProcessInfo').catch(() => null);
  const browser = info?.processInfo?.find((p) => p.type === 'browser');
  return browser?.id ?? null;
}
