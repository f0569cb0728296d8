import { launch } from './browser.mjs';
import { serve } from './serve.mjs';
import { writeFileSync } from 'node:fs';
const { server, url } = await serve('/work/main/build/web');
for (const file of ['corvane.data', 'corvane.wasm', 'corvane.js']) {
  const browser = await launch();
  const page = await browser.context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('ERR ' + e.message));
  await page.route('**/' + file, (route) => route.fulfill({ status: 404, body: 'no' }));
  await page.goto(url);
  await page.waitForTimeout(3000);
  writeFileSync(`/tmp/look/fail-${file}.png`, await page.screenshot({ scale: 'css' }));
  console.log(file, lines.slice(0, 6).join(' | '));
  await browser.close();
}
server.close();
