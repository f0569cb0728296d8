// The browser build's figures: download size (gzip), load to the first frame in headless
// Chromium from the local server with a cold cache, simulation per frame of the autoplay in the
// browser, and frames per second over a minute of play. Run by scripts/web-figures.sh.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, relative, resolve } from 'node:path';

import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { openGame, points, tap, waitForLine } from './game.mjs';

const site = resolve(process.argv[2] || 'build/web');
const seconds = Number(process.env.FPS_SECONDS || 60);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

// What a static host that compresses sends.
let raw = 0, packed = 0;
const sizes = [];
for (const file of files(site)) {
  const bytes = readFileSync(file);
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  sizes.push([relative(site, file), gz]);
}
sizes.sort((a, b) => b[1] - a[1]);
const mb = (n) => (n / 1024 / 1024).toFixed(2);
console.log(`download: ${mb(packed)} MB gzip (${mb(raw)} MB raw); largest: ${sizes.slice(0, 3).map(([f, n]) => `${f} ${mb(n)}`).join(', ')}`);

const { server, url } = await serve(site);
const isolatedSite = await serve(site, 0, '127.0.0.1', { isolated: true });

// Cold cache: a new browser with an empty profile each time.
const loads = [];
for (let i = 0; i < 5; ++i) {
  const browser = await launch();
  const page = await openGame(browser.context, url + '?no-app-open&log-level=info', { waitFor: null });
  await page.waitForFunction(() => window.Module && Module.corvaneFirstFrame, null, { timeout: 30000 });
  loads.push(await page.evaluate(() => Module.corvaneFirstFrame));
  await browser.close();
}
console.log(`load to first frame (cold cache, ${loads.length} runs): median ${median(loads).toFixed(0)} ms, ` +
  `range ${Math.min(...loads).toFixed(0)}-${Math.max(...loads).toFixed(0)} ms`);

// The test player, with the isolated server so frame times read to 5 µs.
for (const seed of [1, 2, 3]) {
  const browser = await launch();
  const page = await openGame(browser.context, isolatedSite.url + `?autoplay=20&seed=${seed}`, { waitFor: null });
  const line = await waitForLine(page, 'autoplay: cleared', { timeout: 300000 });
  const isolated = await page.evaluate(() => crossOriginIsolated);
  console.log(`autoplay seed ${seed}${isolated ? '' : ' (clock at 100 µs)'}: ${line}`);
  await browser.close();
}

// A minute of play: frames counted by the page's own animation frames while a finger throws. At
// the phone's pixel ratio of 3 and again at 1: headless Chromium draws WebGL in software
// (SwiftShader), whose cost grows with the pixels of the canvas.
for (const ratio of [3, 1]) {
  const browser = await launch(undefined, { deviceScaleFactor: ratio });
  const page = await openGame(browser.context, url + '?no-app-open&no-interstitials&log-level=info');
  await page.waitForTimeout(3000);
  await tap(page, points.play);
  await waitForLine(page, '[ScreenController] Showing screen game');
  await page.evaluate(() => {
    window.frameTimes = [];
    let last = performance.now();
    const step = (now) => {
      window.frameTimes.push(now - last);
      last = now;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await tap(page, points.throwKnife);
    await page.waitForTimeout(650);
  }
  const times = (await page.evaluate(() => window.frameTimes)).slice(1);
  const total = times.reduce((a, b) => a + b, 0);
  const long = times.filter((t) => t > 33).length;
  console.log(`play for ${seconds} s at pixel ratio ${ratio}: ${(times.length / (total / 1000)).toFixed(1)} frames a second, ` +
    `${long} frames over 33 ms, longest ${Math.max(...times).toFixed(1)} ms, median ${median(times).toFixed(1)} ms`);
  await browser.close();
}

server.close();
isolatedSite.server.close();
