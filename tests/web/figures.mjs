// The browser build's figures: download size (gzip), load to the first frame in headless
// Chromium from the local server with a cold cache, simulation per frame of the autoplay in the
// browser, frames per second over a minute of play, and the same measure on a bare WebGL page
// for comparison. Run by scripts/web-figures.sh.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, relative, resolve } from 'node:path';

import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { openGame, play, points, tap, waitForLine } from './game.mjs';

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

// Marks the animation frames in which the page drew into a WebGL canvas: a frame with no new
// picture costs the browser next to nothing, so frames a second alone can hide slow pictures.
function countPictures() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const context = getContext.call(this, type, attributes);
    if (context && /webgl/.test(type) && !context.corvaneCounted) {
      context.corvaneCounted = true;
      for (const name of ['drawArrays', 'drawElements']) {
        const draw = context[name].bind(context);
        context[name] = (...args) => {
          window.corvaneDrew = true;
          return draw(...args);
        };
      }
    }
    return context;
  };
}

// Frames of the page's own animation frames until `done` resolves: [milliseconds, drew].
async function frames(page, done) {
  await page.evaluate(() => {
    window.frameTimes = [];
    let last = performance.now();
    const step = (now) => {
      window.frameTimes.push([now - last, window.corvaneDrew ? 1 : 0]);
      window.corvaneDrew = false;
      last = now;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  await done;
  return (await page.evaluate(() => window.frameTimes)).slice(1);
}

function describe(times) {
  const ms = times.map(([t]) => t);
  const total = ms.reduce((a, b) => a + b, 0) / 1000;
  const pictures = times.filter(([, drew]) => drew).length;
  return `${(ms.length / total).toFixed(1)} frames a second (${(pictures / total).toFixed(1)} with a new picture), ` +
    `${ms.filter((t) => t > 33).length} frames over 33 ms, longest ${Math.max(...ms).toFixed(1)} ms, median ${median(ms).toFixed(1)} ms`;
}

// A minute of play: a finger throws, and restarts after a lost stage. At the phone's pixel ratio
// of 3 and again at 1: headless Chromium draws WebGL in software (SwiftShader), whose cost grows
// with the pixels of the canvas.
for (const ratio of [3, 1]) {
  const browser = await launch(undefined, { deviceScaleFactor: ratio });
  await browser.context.addInitScript(countPictures);
  const page = await openGame(browser.context, url + '?no-app-open&no-interstitials&log-level=info');
  await page.waitForTimeout(3000);
  await tap(page, points.play);
  await waitForLine(page, '[ScreenController] Showing screen game');
  const times = await frames(page, play(page, seconds * 1000));
  console.log(`play for ${seconds} s at pixel ratio ${ratio}: ${describe(times)}`);
  await browser.close();
}

// What the browser itself allows: a bare page on the same screen whose every animation frame
// clears its canvas and draws one textured, blended quad over the game area, which is the least
// a frame of play draws (its background).
const bare = `<!doctype html><meta name="viewport" content="width=device-width,initial-scale=1">
<style>html,body{margin:0;height:100%;overflow:hidden}canvas{display:block;width:100vw;height:100vh}</style>
<canvas></canvas><script>
const canvas = document.querySelector('canvas');
canvas.width = Math.round(innerWidth * devicePixelRatio);
canvas.height = Math.round(innerHeight * devicePixelRatio);
const gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false });
const program = gl.createProgram();
for (const [type, source] of [
  [gl.VERTEX_SHADER, 'attribute vec2 p; varying vec2 v; void main() { v = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }'],
  [gl.FRAGMENT_SHADER, 'precision mediump float; varying vec2 v; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, v); }'],
]) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  gl.attachShader(program, shader);
}
gl.linkProgram(program);
gl.useProgram(program);
const size = 1024, texels = new Uint8Array(size * size * 4).map((_, i) => (i % 4 === 3 ? 255 : (i * 37) & 255));
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
const h = Math.min(1, (canvas.width * 16) / 9 / canvas.height);  // the 9:16 game area
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -h, 1, -h, -1, h, 1, h]), gl.STATIC_DRAW);
const at = gl.getAttribLocation(program, 'p');
gl.enableVertexAttribArray(at);
gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
gl.enable(gl.BLEND);
gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
(function frame() {
  gl.clearColor(0.07, 0.07, 0.15, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  requestAnimationFrame(frame);
})();
</script>`;
for (const ratio of [3, 1]) {
  const browser = await launch(undefined, { deviceScaleFactor: ratio });
  await browser.context.addInitScript(countPictures);
  const page = await browser.context.newPage();
  await page.setContent(bare);
  await page.waitForTimeout(1000);
  const times = await frames(page, page.waitForTimeout(seconds * 1000));
  console.log(`bare canvas at pixel ratio ${ratio}, one textured quad over the game area a frame: ${describe(times)}`);
  await browser.close();
}

server.close();
isolatedSite.server.close();
