// Opens a page of panomix web in headless Chromium, driven over its DevTools pipe, waits
// until the viewer says that its first view is whole, saves a screenshot and prints what
// the page measured, as one line of JSON:
//   {"painter":"webgl","firstView":212,"idleFrameRate":60,"dragDraws":120,"dragSeconds":2,
//    "dragFrameRate":60,"fragment":"#cube=1&yaw=..."}
//
//   node browser.js CHROMIUM URL SCREENSHOT.png [--drag] [BROWSER-FLAG...]
//
// --drag then drags across the view for a second and counts the frames drawn meanwhile.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [chromium, url, screenshot, ...rest] = process.argv.slice(2);
const drag = rest.includes('--drag');
const flags = rest.filter((flag) => flag !== '--drag');
const width = 1280, height = 720;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'panomix-browser-'));
const browser = spawn(chromium, [
  '--headless', '--no-sandbox', '--hide-scrollbars', '--remote-debugging-pipe',
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-extensions', `--window-size=${width},${height}`,
  `--user-data-dir=${profile}`, ...flags, 'about:blank',
], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });

let nextId = 1;
const waiting = new Map();
let buffered = '';
browser.stdio[4].on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    const answer = waiting.get(message.id);
    if (!answer) continue;
    waiting.delete(message.id);
    if (message.error) answer.reject(new Error(JSON.stringify(message.error)));
    else answer.resolve(message.result);
  }
});

function send(method, params, sessionId) {
  const id = nextId++;
  const message = { id, method, params: params || {} };
  if (sessionId) message.sessionId = sessionId;
  browser.stdio[3].write(JSON.stringify(message) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function finish(status, line) {
  if (line) process.stdout.write(line + '\n');
  browser.once('exit', () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (error) {
      // A helper of the browser still writing there; the folder is in the system's temporary space.
    }
    process.exit(status);
  });
  browser.kill('SIGKILL');
}

async function evaluate(session, expression) {
  const result = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, session);
  return result.result.value;
}

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId: session } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Page.enable', {}, session);
  await send('Emulation.setDeviceMetricsOverride',
             { width, height, deviceScaleFactor: 1, mobile: false }, session);
  await send('Page.navigate', { url }, session);
  const tour = "document.querySelector('.panomix-tour')";
  let firstView = '';
  for (let waited = 0; !firstView; waited += 50) {
    if (waited > 30000) finish(1, JSON.stringify({ error: 'no first view within 30 s' }));
    await sleep(50);
    firstView = await evaluate(session, `(${tour} && ${tour}.dataset.firstView) || ''`);
  }
  // The frame that was drawn last is on screen once two more have begun.
  await evaluate(session, 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  const shot = await send('Page.captureScreenshot', { format: 'png' }, session);
  fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
  const report = { painter: await evaluate(session, `${tour}.dataset.painter`), firstView: Number(firstView) };
  if (drag) {
    // The browser's own frame rate, with nothing to draw.
    await evaluate(session, `window.panomixFrames = 0; (function count() { ++window.panomixFrames; requestAnimationFrame(count); })(); 0`);
    await sleep(1000);
    report.idleFrameRate = await evaluate(session, 'window.panomixFrames');
    // A drag for a second, its pointer moving every 4 ms, faster than frames come, so that
    // every frame has a new view to draw: the views drawn per second are the rate a drag
    // redraws at. The events are made in the page, as the DevTools pipe delivers real ones
    // more slowly than a mouse does on a loaded machine.
    const measured = await evaluate(session, `new Promise((resolve) => {
      const root = ${tour};
      const fire = (type, x) => root.dispatchEvent(new PointerEvent(type,
          { pointerId: 7, clientX: x, clientY: 360, bubbles: true, buttons: 1 }));
      const draws = Number(root.dataset.draws);
      const start = performance.now();
      let x = 200;
      fire('pointerdown', x);
      const step = () => {
        x += 3;
        fire('pointermove', x);
        if (performance.now() - start < 1000) return setTimeout(step, 4);
        fire('pointerup', x);
        requestAnimationFrame(() => resolve({ draws: Number(root.dataset.draws) - draws,
                                              seconds: (performance.now() - start) / 1000 }));
      };
      step();
    })`);
    report.dragDraws = measured.draws;
    report.dragSeconds = measured.seconds;
    report.dragFrameRate = Math.round(measured.draws / measured.seconds);
    report.fragment = await evaluate(session, 'new Promise((r) => setTimeout(() => r(window.location.hash), 400))');
  }
  finish(0, JSON.stringify(report));
}

setTimeout(() => finish(1, JSON.stringify({ error: 'the browser did not answer within 90 s' })), 90000);
main().catch((error) => finish(1, JSON.stringify({ error: String(error.message || error) })));
