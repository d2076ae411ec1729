// Drives the web page as a user does: the file input, clicks on the tree,
// menus and keys. Shared by the browser tests and the README's screenshots.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = path.join(root, 'build-web', 'site');
export const chromium = process.env.ONDREL_CHROMIUM || '/usr/bin/chromium';

export function launchChromium() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
    timeout: 30000,
    // A page that stops answering fails its test instead of hanging it.
    protocolTimeout: 60000,
  });
}

// scripts/serve-web on a free port; resolves to {server, origin}.
export function startServer(folder = site) {
  const server = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '0', folder],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.once('exit', (code) => reject(new Error(`serve-web ended with ${code}`)));
    server.stdout.once('data', (data) => resolve({ server, origin: String(data).match(/http:\/\/[^/]+/)[0] }));
  });
}

export async function openContainer(page, file) {
  const before = await page.evaluate(() => roots.length);
  const input = await page.$('#OpenDialog1');
  await input.uploadFile(file);
  await page.waitForFunction((n) => roots.length > n || document.getElementById('messageBox').open, {}, before);
}

// The id of the node at path (captions from the container's node down), in
// the page's tree (which draws only the rows in sight).
export function nodeId(page, ...names) {
  return page.evaluate((names) => nodeAt(names), names);
}

// The row of a node, scrolled into sight and drawn.
export async function rowOfNode(page, id) {
  await page.evaluate((id) => {
    reveal(id);
    drawRows();
  }, id);
  return `#treeRows > .node[data-id="${id}"]`;
}

export async function expandNode(page, ...names) {
  const id = await nodeId(page, ...names);
  assert.ok(id, `node ${names.join('/')}`);
  await page.click(`${await rowOfNode(page, id)} > .row .twisty`);
  await page.waitForFunction((id) => tree.get(id).children && !tree.get(id).busy, {}, id);
  return id;
}

export async function selectNode(page, ...names) {
  const id = await nodeId(page, ...names);
  assert.ok(id, `node ${names.join('/')}`);
  await page.click(`${await rowOfNode(page, id)} > .row .caption`);
  return id;
}

export async function ctrl(page, letter) {
  await page.keyboard.down('Control');
  await page.keyboard.press(letter);
  await page.keyboard.up('Control');
}

export async function reportLines(page, letter = 'I') {
  await page.evaluate(() => { document.getElementById('Memo1').textContent = ''; });
  await ctrl(page, letter);
  await page.waitForSelector('#FormInfo:not([hidden]) #Memo1 .line');
  return page.$$eval('#Memo1 .line', (lines) => lines.map((l) => l.textContent));
}

export async function messageBoxText(page) {
  await page.waitForSelector('#messageBox[open]');
  const text = await page.$eval('#messageText', (p) => p.textContent);
  await page.click('#messageOK');
  await page.waitForFunction(() => !document.getElementById('messageBox').open);
  return text;
}

// The captions of the listed tree below the first container, as paths.
export function treePaths(page) {
  return page.evaluate(() => listedPaths());
}

export async function viewNode(page) {
  await page.evaluate(() => { document.getElementById('RichEdit1').textContent = ''; });
  await ctrl(page, 'V');
  await page.waitForFunction(() => {
    const view = document.getElementById('RichEdit1');
    return !document.getElementById('FormQuillView').hidden && view.childNodes.length > 0;
  });
  return page.$eval('#RichEdit1', (view) => view.dataset.view);
}

// Menus are filled from the core's answer: their items come a moment later.
export async function clickMenuItem(page, name) {
  const item = await page.waitForSelector(`#menuPopup:not([hidden]) [data-name="${name}"]`);
  await item.click();
}

export async function openMenu(page, selector) {
  await page.click(selector);
  await page.waitForSelector('#menuPopup:not([hidden]) .menu-item');
}

export async function pickViewerItem(page, menu, name) {
  await page.click(`[data-viewer-menu="${menu}"]`);
  await clickMenuItem(page, name);
}
