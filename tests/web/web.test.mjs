// The browser build on a phone: headless Chromium with a portrait phone screen (device pixel
// ratio 3, touch) plays the real page from a local server. Run by scripts/run-tests.sh after
// scripts/build-web.sh; CORVANE_DESKTOP names the desktop game whose pictures and autoplay line
// the page must match.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { comparePictures, openGame, points, storageSettled, storedSettings, tap, waitForLine, waitForSetting } from './game.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.env.CORVANE_WEB_OUT || join(here, '../../build/web'));
const desktop = process.env.CORVANE_DESKTOP ? resolve(process.env.CORVANE_DESKTOP) : '';
// The local advertisements' cards would cover the screens under test (the banner stays); the
// information lines on the console tell what the game shows.
const quiet = '?no-app-open&no-interstitials&log-level=info';

let server, url, work;
// Pictures are compared in a browser of their own: a second tab in the game's browser would hide
// the game's page, which pauses the game.
let judge;

// Runs the desktop game headless and returns its standard output.
function runDesktop(args) {
  return execFileSync(desktop, args, {
    encoding: 'utf8',
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', ASAN_OPTIONS: 'detect_leaks=0' },
    timeout: 120000,
  });
}

// The desktop's off-screen picture of a screen, on a fresh settings folder; 'launch' is the
// launch scene's second frame.
function desktopPicture(name) {
  const file = join(work, `desktop-${name}.png`);
  if (!existsSync(file)) {
    const show = name === 'launch' ? ['--frames', '2'] : ['--show', name, '--frames', '240'];
    runDesktop(['--headless', '--no-app-open', '--no-interstitials', ...show,
      '--data-dir', mkdtempSync(join(work, 'data-')), '--screenshot', file]);
  }
  return readFileSync(file);
}

async function throwKnives(page, count) {
  for (let i = 0; i < count; ++i) {
    await tap(page, points.throwKnife);
    // Stage 1 turns steadily: knives a little over half a second apart land well apart.
    await page.waitForTimeout(650);
  }
}

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no browser build in ${site}: run scripts/build-web.sh`);
  work = mkdtempSync(join(tmpdir(), 'corvane-web-test-'));
  ({ server, url } = await serve(site));
  judge = await launch();
});

after(async () => {
  await judge?.close();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe('the game on a phone', () => {
  let browser, page;

  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  test('loads and shows the home screen, like the desktop picture', async () => {
    page = await openGame(browser.context, url + quiet);
    await page.waitForTimeout(3500);  // the home screen's entrance
    const shot = await page.screenshot();
    assert.equal(page.errors.length, 0, page.errors.join('\n'));
    if (desktop) {
      const { difference, spread } = await comparePictures(judge.context, shot, desktopPicture('home'));
      assert.ok(spread > 20, `the home screen looks blank (brightness spread ${spread.toFixed(1)})`);
      assert.ok(difference < 22, `the home screen differs from the desktop's by ${difference.toFixed(1)}`);
    }
  });

  test('a tap on play starts stage 1; one tap throws one knife; five clear it', async () => {
    const before = await storedSettings(page);
    assert.equal(before.trunk_level ?? '0', '0');
    const from = page.lines.length;
    await tap(page, points.play);
    await waitForLine(page, '[ScreenController] Showing screen game', { from });
    await page.waitForTimeout(1200);
    if (desktop) {
      const shot = await page.screenshot();
      const { difference, spread } = await comparePictures(judge.context, shot, desktopPicture('game'));
      assert.ok(spread > 10, `the play screen looks blank (brightness spread ${spread.toFixed(1)})`);
      assert.ok(difference < 22, `the play screen differs from the desktop's by ${difference.toFixed(1)}`);
    }
    // Stage 1 takes five knives: after four taps it is still on (a tap that threw two would
    // have cleared or failed it by now). Its stuck knives are placed at random and the taps are
    // blind, so a stage lost to one of them is played again from a fresh page, up to three times.
    for (let attempt = 1; ; ++attempt) {
      const start = page.lines.length;
      const lost = () => page.lines.slice(start).some((line) => line.includes('Game Over'));
      await throwKnives(page, 4);
      await page.waitForTimeout(800);
      const partway = await storedSettings(page);
      assert.equal(partway.trunk_level ?? '0', '0', 'stage 1 ended before its fifth knife');
      if (!lost()) {
        await throwKnives(page, 1);
        await page.waitForTimeout(1500);
      }
      if (!lost()) break;
      assert.ok(attempt < 3, 'three plays of stage 1 in a row lost to a stuck knife');
      await page.reload();
      page.lines = [];
      await waitForLine(page, '[ScreenController] Showing screen main');
      await page.waitForTimeout(3500);
      await tap(page, points.play);
      await waitForLine(page, '[ScreenController] Showing screen game');
      await page.waitForTimeout(1200);
    }
    await waitForSetting(page, 'trunk_level', 1);
    await waitForSetting(page, 'active_level', 2);
  });

  test('the back gesture during play opens the quit popup', async () => {
    await page.waitForTimeout(1500);  // stage 2 comes in
    await page.evaluate(() => history.back());
    await page.waitForTimeout(1200);
    const shot = await page.screenshot();
    // Still the game's page, with the popup over the play field.
    assert.ok(page.url().startsWith(url));
    if (desktop) {
      const quit = await comparePictures(judge.context, shot, desktopPicture('quit_game'));
      const game = await comparePictures(judge.context, shot, desktopPicture('game'));
      assert.ok(quit.difference < game.difference, `after back the page looks more like play (${game.difference.toFixed(1)}) than the quit popup (${quit.difference.toFixed(1)})`);
      assert.ok(quit.difference < 22, `the quit popup differs from the desktop's by ${quit.difference.toFixed(1)}`);
    }
  });

  test('a reload keeps the stage and the coins', async () => {
    await storageSettled(page);
    const stored = await storedSettings(page);
    await page.reload();
    page.lines = [];
    await waitForLine(page, '[ScreenController] Showing screen main');
    await page.waitForTimeout(1000);
    await storageSettled(page);
    const after = await storedSettings(page);
    for (const key of ['trunk_level', 'active_level', 'coin_count'])
      assert.equal(after[key], stored[key], `${key} after the reload`);
  });
});

test("the page's loading screen is the launch scene the game opens with", async () => {
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    // The data file is held back, as a slow network would, so the page's screen stays up.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/corvane.data', async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(url + quiet);
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(500);
    const shot = await page.screenshot();
    release();
    await page.waitForFunction(() => window.Module && Module.corvaneFirstFrame, null, { timeout: 30000 });
    assert.equal(page.errors.length, 0, page.errors.join('\n'));
    if (desktop) {
      // Above the bar: the background, rays, emblem and title, where the scene will draw them.
      const above = { x: 0, y: 0, width: 1080, height: 1450 };
      const { difference, spread } = await comparePictures(judge.context, shot, desktopPicture('launch'), above);
      assert.ok(spread > 20, `the loading screen looks blank (brightness spread ${spread.toFixed(1)})`);
      assert.ok(difference < 8, `the loading screen differs from the launch scene by ${difference.toFixed(1)}`);
    }
  } finally {
    await browser.close();
  }
});

test('a file the host does not send is named on the loading screen, with a way to try again', async () => {
  for (const file of ['corvane.js', 'corvane.wasm', 'corvane.data']) {
    // A browser of its own each time: a service worker that has the file would answer for it.
    const browser = await launch();
    try {
      const page = await browser.context.newPage();
      await page.route('**/' + file, (route) => route.fulfill({ status: 404, body: 'not here' }));
      await page.goto(url + quiet);
      const note = page.locator('#loading-note');
      await page.waitForFunction((file) => document.getElementById('loading-note').textContent.includes(file), file, { timeout: 15000 });
      assert.match(await note.textContent(), new RegExp(`^Could not load ${file.replace('.', '\\.')} \\(`));
      assert.ok(await page.locator('#try-again').isVisible(), `no way to try again after ${file}`);
      assert.ok(!(await page.locator('#loading-track').isVisible()), `the bar still shows after ${file}`);
    } finally {
      await browser.close();
    }
  }
});

test('a lost stage vibrates and opens the level-failed popup, its masked title like the desktop picture', async () => {
  const browser = await launch();
  try {
    await browser.context.addInitScript(() => {
      window.vibrations = [];
      navigator.vibrate = (pattern) => window.vibrations.push(pattern) > 0;
    });
    const page = await openGame(browser.context, url + quiet);
    await page.waitForTimeout(3000);
    await tap(page, points.play);
    await waitForLine(page, '[ScreenController] Showing screen game');
    await page.waitForTimeout(800);
    // Knives thrown at uneven moments soon land on a stuck one; cleared stages in between only
    // bring harder ones. (At an even beat the trunk turns the same angle between throws, which
    // can place a whole stage's knives apart.) The taps land on the boss bonus popup's continue
    // button, so a beaten boss does not hold the game on its popup.
    const lost = () => page.lines.some((line) => line.includes('Game Over'));
    let beat = 12345;
    for (const end = Date.now() + 90000; !lost() && Date.now() < end; ) {
      await tap(page, points.bonusContinue, 40);
      beat = (beat * 1103515245 + 12345) % 2147483648;
      await page.waitForTimeout(80 + (beat % 520));
    }
    await waitForLine(page, 'Game Over', { timeout: 1000 });
    await page.waitForTimeout(3500);  // the popup's entrance, up to its way home
    const shot = await page.screenshot();
    assert.equal(page.errors.length, 0, page.errors.join('\n'));
    // The knife that struck a stuck one shook the phone.
    assert.ok((await page.evaluate(() => window.vibrations)).length > 0, 'no vibration for the lost stage');
    if (desktop) {
      // The title: a red bar filled in under a rounded sprite mask, with its text.
      const title = { x: 150, y: 515, width: 780, height: 150 };
      const { difference, spread } = await comparePictures(judge.context, shot, desktopPicture('level_failed'), title);
      // Without the bar the panel's dark violet would show there instead of the red.
      assert.ok(spread > 10, `the popup's title looks flat (brightness spread ${spread.toFixed(1)})`);
      assert.ok(difference < 15, `the popup's title differs from the desktop's by ${difference.toFixed(1)}`);
    }
  } finally {
    await browser.close();
  }
});

test('as a browser page: hidden it mutes and shown it sounds again, rate opens a tab, back on home leaves', async () => {
  const browser = await launch();
  try {
    // Addresses outside the game answer from here: there is no network to the store.
    await browser.context.route((address) => !address.href.startsWith(url), (route) =>
      route.fulfill({ contentType: 'text/plain', body: 'the store' }));
    const from = url + 'manifest.webmanifest';
    const page = await openGame(browser.context, url + quiet, { from });
    await page.waitForTimeout(3000);
    const sound = () => page.evaluate(() => Module.SDL2?.audioContext?.state);
    // Headless Chromium keeps an unseen tab visible, so the page is told it was hidden.
    const setHidden = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    assert.equal(await sound(), 'running');
    await setHidden(true);
    await page.waitForTimeout(300);
    assert.equal(await sound(), 'suspended');
    await setHidden(false);
    await page.waitForTimeout(300);
    assert.equal(await sound(), 'running');

    await tap(page, points.settings);
    await page.waitForTimeout(1500);
    const opened = browser.context.waitForEvent('page');
    await tap(page, points.rateUs);
    const tab = await opened;
    await tab.waitForLoadState();
    assert.match(tab.url(), /^https:\/\//);
    await tab.close();
    await page.bringToFront();
    await page.waitForTimeout(1500);  // the settings popup closes

    await page.evaluate(() => history.back());
    await page.waitForURL(from, { timeout: 10000 });
    assert.equal(page.errors.length, 0, page.errors.join('\n'));
  } finally {
    await browser.close();
  }
});

test('a purchase survives the browser being killed right after it', async () => {
  const profile = mkdtempSync(join(tmpdir(), 'corvane-profile-'));
  let browser = await launch(profile);
  try {
    const page = await openGame(browser.context, url + quiet);
    await page.waitForTimeout(3000);
    const coins = Number((await storedSettings(page)).coin_count);
    assert.ok(coins >= 100, `only ${coins} coins to buy with`);
    await tap(page, points.knives);
    await waitForLine(page, '[ScreenController] Showing screen knife_screen');
    await page.waitForTimeout(1500);
    await tap(page, points.knifeCell2);
    await page.waitForTimeout(600);
    await tap(page, points.unlockKnife);
    await waitForSetting(page, 'knife_2', 1, 5000);
    await storageSettled(page);
    await browser.kill();

    browser = await launch(profile);
    const again = await openGame(browser.context, url + quiet);
    const stored = await storedSettings(again);
    assert.equal(stored.knife_2, '1');
    assert.equal(Number(stored.coin_count), coins - 100);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
});

test('?autoplay=6 plays six stages and prints the desktop autoplay line', async () => {
  const browser = await launch();
  try {
    const page = await openGame(browser.context, url + '?autoplay=6&seed=3', { waitFor: null });
    const line = await waitForLine(page, 'autoplay: cleared', { timeout: 120000 });
    assert.match(line, /^autoplay: cleared 6 stages, stage 6, /);
    if (desktop) {
      const expected = runDesktop(['--autoplay', '6', '--seed', '3']).split('\n').find((l) => l.startsWith('autoplay: cleared'));
      // Everything but the timings is the same simulation.
      const played = (text) => text.replace(/, frame ms .*$/, '');
      assert.equal(played(line), played(expected));
    }
  } finally {
    await browser.close();
  }
});

test('a second visit starts with no network', async () => {
  const browser = await launch();
  try {
    const page = await openGame(browser.context, url + quiet);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    server.closeAllConnections?.();
    await browser.context.setOffline(true);
    page.lines = [];
    await page.reload();
    await waitForLine(page, '[ScreenController] Showing screen main');
    assert.equal(page.errors.length, 0, page.errors.join('\n'));
  } finally {
    await browser.context.setOffline(false);
    await browser.close();
  }
});
