// SPDX-License-Identifier: GPL-3.0-or-later
// Takes screenshots of a panorama in Photo Sphere Viewer as a person sees it: the
// page viewer.html (beside this script) in Debian's chromium, headless, WebGL drawn
// by SwiftShader (no GPU needed), served by a server of its own on 127.0.0.1.
//
//   node take-views.mjs SHOTS.json
//
// SHOTS: {"root": the folder the panorama lies in (served at /),
//        "modules": the node_modules folder (served at /node_modules/),
//        "panorama": its path below root, "kind": "photo" or "video",
//        "width", "height" (of the window), "fovDegrees" (vertical),
//        "views": [{"yawDegrees", "pitchDegrees", "path"}]}
// Each view becomes a PNG at its path. Standard output: "renderer: NAME", then a
// line for each thing the page said or did wrong ("console warn: ...", "page
// error: ...", "request failed: ...", "http 404: ...", "request outside: ...");
// a test fails on any of them. Exit status 1, with the reason on standard error,
// when a package or chromium is missing, chromium cannot start, or the viewer
// shows no picture. VISTORB_CHROMIUM names another chromium than /usr/bin/chromium.
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const chromiumPath = process.env.VISTORB_CHROMIUM ?? '/usr/bin/chromium';
const timeoutMs = 30_000;

function fail(reason) {
  process.stderr.write(`take-views: ${reason}\n`);
  process.exit(1);
}

if (process.argv.length !== 3) fail('usage: take-views.mjs SHOTS.json');
const shots = JSON.parse(readFileSync(process.argv[2], 'utf8'));
for (const needed of ['puppeteer-core', '@photo-sphere-viewer/core', 'three']) {
  if (!existsSync(join(shots.modules, needed))) {
    fail(`${join(shots.modules, needed)} is missing: scripts/install-deps installs the ` +
      "viewer test's npm packages (npm ci in tests/viewer)");
  }
}
if (!existsSync(chromiumPath)) {
  fail(`${chromiumPath} is missing: scripts/install-deps installs chromium`);
}
const puppeteerEntry = join(shots.modules, 'puppeteer-core/lib/esm/puppeteer/puppeteer-core.js');
const { default: puppeteer } = await import(pathToFileURL(puppeteerEntry).href);

const types = {
  '.html': 'text/html',
  '.mjs': 'text/javascript',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.jpg': 'image/jpeg',
  '.png': 'image/png',
  '.mp4': 'video/mp4',
  '.svg': 'image/svg+xml',
};

// The file a request names: the page beside this script, the packages, or what lies
// below the root; nothing outside them.
function fileOf(urlPath) {
  const path = normalize(decodeURIComponent(urlPath));
  const mounts = [
    ['/node_modules/', shots.modules],
    ['/page/', here],
    ['/', shots.root],
  ];
  for (const [prefix, folder] of mounts) {
    if (!path.startsWith(prefix)) continue;
    const file = resolve(folder, path.slice(prefix.length));
    return file.startsWith(resolve(folder) + sep) ? file : null;
  }
  return null;
}

// Whole files, and the byte ranges a video element reads.
function serve(request, response) {
  const file = fileOf(new URL(request.url, 'http://127.0.0.1').pathname);
  if (file === null || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  const size = statSync(file).size;
  const headers = {
    'Content-Type': types[extname(file)] ?? 'application/octet-stream',
    'Accept-Ranges': 'bytes',
  };
  const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? '');
  if (range === null || (range[1] === '' && range[2] === '')) {
    response.writeHead(200, { ...headers, 'Content-Length': size });
    createReadStream(file).pipe(response);
    return;
  }
  const start = range[1] === '' ? Math.max(0, size - Number(range[2])) : Number(range[1]);
  const end = range[1] !== '' && range[2] !== '' ? Math.min(Number(range[2]), size - 1) : size - 1;
  if (start > end) {
    response.writeHead(416, { 'Content-Range': `bytes */${size}` }).end();
    return;
  }
  response.writeHead(206, {
    ...headers,
    'Content-Range': `bytes ${start}-${end}/${size}`,
    'Content-Length': end - start + 1,
  });
  createReadStream(file, { start, end }).pipe(response);
}

const server = createServer(serve);
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = mkdtempSync(join(tmpdir(), 'vistorb-viewer-'));
const args = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  `--user-data-dir=${profile}`,
  // WebGL without a GPU: ANGLE on SwiftShader, which chromium allows only when told.
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--hide-scrollbars',
  '--mute-audio',
  `--window-size=${shots.width},${shots.height}`,
];
// Chromium's sandbox cannot start as root; everyone else keeps it.
if (process.getuid?.() === 0) args.push('--no-sandbox');

// Chromium's own note that its software GL reads pixels back (for the page's
// composition and each screenshot, as it must without a GPU): not the page's words.
const softwareGlNote =
  /^\[\.WebGL-0x[0-9a-f]+\]GL Driver Message \(OpenGL, Performance, [^)]*\): GPU stall due to ReadPixels/;
const said = [];
let browser = null;
let failure = null;
try {
  try {
    browser = await puppeteer.launch({
      executablePath: chromiumPath,
      ignoreDefaultArgs: true,
      args,
      pipe: true,
      timeout: timeoutMs,
    });
  } catch (error) {
    throw new Error(`chromium (${chromiumPath}) cannot start: ${error.message}`);
  }
  const page = await browser.newPage();
  page.setDefaultTimeout(timeoutMs);
  await page.setViewport({ width: shots.width, height: shots.height, deviceScaleFactor: 1 });
  page.on('console', (message) => {
    const complaint = ['warn', 'warning', 'error', 'assert'].includes(message.type());
    if (complaint && !softwareGlNote.test(message.text())) {
      said.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => said.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith('data:') && !url.startsWith('blob:')) {
      said.push(`request outside: ${url}`);
    }
  });
  page.on('requestfailed', (request) => {
    // A video element drops the rest of a range it no longer needs.
    const dropped = request.resourceType() === 'media' && request.failure()?.errorText === 'net::ERR_ABORTED';
    if (!dropped) said.push(`request failed: ${request.url()} ${request.failure()?.errorText}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) said.push(`http ${response.status()}: ${response.url()}`);
  });

  const query = new URLSearchParams({
    panorama: `/${shots.panorama}`,
    kind: shots.kind,
    fov: String(shots.fovDegrees),
  });
  await page.goto(`${origin}/page/viewer.html?${query}`, { waitUntil: 'load' });
  try {
    await page.evaluate(() => window.viewerReady);
  } catch (error) {
    throw new Error(`the viewer shows no picture of ${shots.panorama}: ${error.message}`);
  }
  process.stdout.write(`renderer: ${await page.evaluate(() => window.webglRenderer())}\n`);
  for (const view of shots.views) {
    await page.evaluate((yaw, pitch) => window.showView(yaw, pitch), view.yawDegrees, view.pitchDegrees);
    await page.screenshot({ path: view.path, type: 'png' });
  }
} catch (error) {
  failure = error.message;
} finally {
  await browser?.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failure !== null) fail(failure);
for (const line of said) process.stdout.write(`${line.replace(/\n/g, ' ')}\n`);
