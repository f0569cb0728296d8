// What the browser tests and the benchmark do with the game's page: open it, tap at points of
// the game's 1080 × 1920 reference canvas, read what the page stored, compare pictures.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const reference = { width: 1080, height: 1920 };

// Points of the reference canvas, read off the desktop's pictures of the screens.
export const points = {
  play: [540, 1418],
  knives: [310, 1619],
  throwKnife: [540, 1500],
  knifeCell2: [417, 1244],
  unlockKnife: [540, 976],
  // The level-failed popup's restart button (shown 2.5 s after the popup opens).
  restart: [340, 1220],
  // The boss bonus popup's continue button; in play a tap there throws, as anywhere.
  bonusContinue: [540, 1333],
  settings: [113, 112],
  rateUs: [540, 1266],
};

// Opens the page (after `from`, when given, as a link from another page would); console lines
// are kept in page.lines (and waited for with waitForLine).
export async function openGame(context, url, { waitFor = '[ScreenController] Showing screen main', from = null } = {}) {
  const page = await context.newPage();
  if (from) await page.goto(from);
  page.lines = [];
  page.errors = [];
  page.on('console', (message) => page.lines.push(message.text()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(url);
  if (waitFor) await waitForLine(page, waitFor);
  return page;
}

export async function waitForLine(page, text, { timeout = 30000, from = 0 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = page.lines.slice(from).find((line) => line.includes(text));
    if (found) return found;
    if (Date.now() > deadline)
      throw new Error(`no console line with "${text}" in ${timeout} ms; lines:\n${page.lines.join('\n')}`);
    await page.waitForTimeout(50);
  }
}

// The game's letterboxed area in the page's points.
async function gameArea(page) {
  const { width, height } = page.viewportSize();
  const w = Math.min(width, (height * reference.width) / reference.height);
  const h = (w * reference.height) / reference.width;
  return { x: (width - w) / 2, y: (height - h) / 2, scale: w / reference.width };
}

// A finger's tap at a point of the reference canvas (y down, as in the pictures), held for a
// tenth of a second as a person's is: the game sees the press and the release in different
// frames, as on a phone.
export async function tap(page, [x, y], holdMs = 100) {
  const area = await gameArea(page);
  page.touchSession ??= await page.context().newCDPSession(page);
  const point = { x: area.x + x * area.scale, y: area.y + y * area.scale, id: 1 };
  await page.touchSession.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.waitForTimeout(holdMs);
  await page.touchSession.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// A finger playing for `ms`: a knife every 650 ms, and after a lost stage the restart button
// once the popup offers it, so the whole time is play and not a popup waiting for a tap.
export async function play(page, ms) {
  const end = Date.now() + ms;
  let from = page.lines.length;
  while (Date.now() < end) {
    if (page.lines.slice(from).some((line) => line.includes('Game Over'))) {
      await page.waitForTimeout(3300);
      await tap(page, points.restart);
      from = page.lines.length;
      await page.waitForTimeout(1000);
      continue;
    }
    await tap(page, points.throwKnife);
    await page.waitForTimeout(650);
  }
}

// The settings database as the browser keeps it in IndexedDB, as { key: value }; {} when none.
export async function storedSettings(page) {
  const bytes = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open('/data');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(null);
          const get = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').get('/data/settings.db');
          get.onsuccess = () => resolve(get.result ? Array.from(get.result.contents) : null);
          get.onerror = () => reject(get.error);
        };
      }),
  );
  if (!bytes) return {};
  const dir = mkdtempSync(join(tmpdir(), 'corvane-settings-'));
  try {
    const file = join(dir, 'settings.db');
    writeFileSync(file, Buffer.from(bytes));
    const out = execFileSync('sqlite3', ['-readonly', '-separator', '\t', file, 'SELECT key, value FROM settings'], {
      encoding: 'utf8',
    });
    return Object.fromEntries(out.trim().split('\n').filter(Boolean).map((line) => line.split('\t')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export async function waitForSetting(page, key, value, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const settings = await storedSettings(page);
    if (settings[key] === String(value)) return settings;
    if (Date.now() > deadline) throw new Error(`stored ${key} is ${settings[key]}, not ${value}: ${JSON.stringify(settings)}`);
    await page.waitForTimeout(200);
  }
}

// Every committed write so far copied to IndexedDB.
export function storageSettled(page) {
  return page.evaluate(() => Module.corvanePage.storageSettled());
}

// Pictures compared at a small size inside a browser page: the web frame's game area (its
// letterbox cut away) against a desktop picture, or only a region of both (x, y, width, height
// of the reference canvas, y down). Resolves with { difference, spread }: the mean difference of
// the colour channels (0-255) and the spread of the web frame's brightness (a blank or black
// frame has almost none).
export async function comparePictures(context, webPng, desktopPng, region = null) {
  const page = await context.newPage();
  try {
    return await page.evaluate(
      async ([web, desktop, ref, region]) => {
        const load = (b64) =>
          new Promise((resolve, reject) => {
            const image = new Image();
            image.onload = () => resolve(image);
            image.onerror = reject;
            image.src = 'data:image/png;base64,' + b64;
          });
        const [a, b] = await Promise.all([load(web), load(desktop)]);
        const part = region || { x: 0, y: 0, width: ref.width, height: ref.height };
        const w = Math.max(1, Math.round(part.width / 20)), h = Math.max(1, Math.round(part.height / 20));
        const pixels = (image, cut) => {
          const canvas = document.createElement('canvas');
          canvas.width = w;
          canvas.height = h;
          const g = canvas.getContext('2d');
          g.imageSmoothingQuality = 'high';
          let sx = 0, sy = 0, sw = image.width, sh = image.height;
          if (cut) {
            sw = Math.min(image.width, (image.height * ref.width) / ref.height);
            sh = (sw * ref.height) / ref.width;
            sx = (image.width - sw) / 2;
            sy = (image.height - sh) / 2;
          }
          const kx = sw / ref.width, ky = sh / ref.height;
          g.drawImage(image, sx + part.x * kx, sy + part.y * ky, part.width * kx, part.height * ky, 0, 0, w, h);
          return g.getImageData(0, 0, w, h).data;
        };
        const p = pixels(a, true), q = pixels(b, false);
        let sum = 0, lum = 0, lum2 = 0;
        for (let i = 0; i < p.length; i += 4) {
          sum += Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]);
          const l = (p[i] + p[i + 1] + p[i + 2]) / 3;
          lum += l;
          lum2 += l * l;
        }
        const n = p.length / 4;
        const mean = lum / n;
        return { difference: sum / (3 * n), spread: Math.sqrt(Math.max(0, lum2 / n - mean * mean)) };
      },
      [webPng.toString('base64'), desktopPng.toString('base64'), reference, region],
    );
  } finally {
    await page.close();
  }
}
