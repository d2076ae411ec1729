// Takes the README's screenshots of the web page on the demo container:
// node screenshots.mjs DEMO.win FOLDER (scripts/screenshots-web runs it).
import path from 'node:path';
import {
  clickMenuItem, ctrl, expandNode, launchChromium, openContainer, selectNode, startServer, viewNode,
} from './driver.mjs';

const [demo, folder] = process.argv.slice(2);
const browser = await launchChromium();
const { server, origin } = await startServer();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1120, height: 580 });
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-ready]');
  await openContainer(page, demo);
  await expandNode(page, 'demo.win');
  await expandNode(page, 'demo.win', 'docs');
  await expandNode(page, 'demo.win', 'progs');
  await page.click('#menuLang');
  await clickMenuItem(page, 'mnuLangQlCharset');
  await selectNode(page, 'demo.win', 'docs', 'docs_letter_doc');
  await viewNode(page);
  await page.screenshot({ path: path.join(folder, 'web-viewer-quill.png') });

  await selectNode(page, 'demo.win');
  await ctrl(page, 'I');
  await page.waitForSelector('#FormInfo:not([hidden]) #Memo1 .line');
  const id = await selectNode(page, 'demo.win', 'progs', 'progs_hello_exe');
  await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
  await page.waitForSelector('#menuPopup:not([hidden]) .menu-item');
  await page.screenshot({ path: path.join(folder, 'web-info-popup.png') });
  await page.keyboard.press('Escape');

  await selectNode(page, 'demo.win', 'progs', 'progs_table_bin');
  await viewNode(page);
  await page.click('#menuLang');
  await clickMenuItem(page, 'mnuLangFrancais');
  await page.waitForFunction(() => document.getElementById('menuFile').textContent === 'Fichier');
  await page.click('[data-viewer-menu="menuInfo"]');
  await page.waitForSelector('#menuPopup:not([hidden]) .menu-item');
  await page.screenshot({ path: path.join(folder, 'web-hex-french.png') });
  await page.keyboard.press('Escape');

  // A phone's width: the panel under the tree, the tree sorted by size.
  await page.click('#menuLang');
  await clickMenuItem(page, 'mnuLangEnglish');
  await page.waitForFunction(() => document.getElementById('menuFile').textContent === 'File');
  await page.setViewport({ width: 390, height: 700 });
  await page.click('#treeHeader button[data-column="2"]');
  await selectNode(page, 'demo.win', 'README_txt');
  await viewNode(page);
  await page.screenshot({ path: path.join(folder, 'web-narrow.png') });
} finally {
  await browser.close();
  server.kill();
}
