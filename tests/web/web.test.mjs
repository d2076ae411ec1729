// The web page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core against the site served on 127.0.0.1 (scripts/serve-web).
// What the page shows is compared with what ondrel-cli prints for the same
// container. Needs build-web/site (scripts/build-web) and build/ (ondrel-cli,
// demo.win). Where Chromium cannot start, every test is skipped, saying why.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  chromium, clickMenuItem, ctrl, expandNode, launchChromium, messageBoxText, nodeId, openContainer, openMenu,
  pickViewerItem, reportLines, root, rowOfNode, selectNode, site, startServer, treePaths, viewNode,
} from './driver.mjs';

const cli = path.join(root, 'build', 'ondrel-cli');
const demo = path.join(root, 'build', 'demo.win');
// Each test's bound; a busy machine makes the browser slow, never this slow.
const kTestTimeout = 120000;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrel-web-'));

function ondrelCli(...args) {
  return execFileSync(cli, args, { encoding: 'utf8' });
}
function cliLines(...args) {
  return ondrelCli(...args).replace(/\n$/, '').split('\n');
}

let browser = null;
let skipReason = null;
let server = null;
let origin = null;
const requests = [];  // every URL the pages asked for

before(async () => {
  for (const needed of [path.join(site, 'index.html'), cli, demo]) {
    if (!fs.existsSync(needed)) throw new Error(`missing ${needed}: run scripts/build and scripts/build-web`);
  }
  try {
    browser = await launchChromium();
  } catch (error) {
    skipReason = `Chromium cannot start (${chromium}): ${error.message.split('\n')[0]}`;
    console.log(`web tests: skipped: ${skipReason}`);
    return;
  }
  ({ server, origin } = await startServer());
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

// A fresh page on the served site, ready, its downloads going to a folder of
// its own.
// pickers: 'none' takes the save and directory pickers away (the page then
// offers a Blob for download), 'opfs' gives pickers that choose a file or
// folder in the origin's private file system, which the test reads back.
async function newPage(t, url = origin + '/', { pickers = 'none', width = 1000 } = {}) {
  if (skipReason) {
    t.skip(skipReason);
    return null;
  }
  const page = await browser.newPage();
  await page.setViewport({ width, height: 640 });
  await page.evaluateOnNewDocument((pickers) => {
    // Each test's page starts without the choices an earlier one left (a
    // reload keeps them, as a new visit does).
    if (!sessionStorage.getItem('ondrel-test')) {
      localStorage.clear();
      sessionStorage.setItem('ondrel-test', '1');
    }
    if (pickers === 'none') {
      window.showSaveFilePicker = undefined;
      window.showDirectoryPicker = undefined;
    } else {
      window.showSaveFilePicker = async ({ suggestedName }) =>
        (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
      window.showDirectoryPicker = async () => {
        const root = await navigator.storage.getDirectory();
        await root.removeEntry('picked', { recursive: true }).catch(() => {});
        return root.getDirectoryHandle('picked', { create: true });
      };
    }
  }, pickers);
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: page.downloads });
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', { timeout: 20000 });
  t.after(async () => {
    if (!page.isClosed()) await page.close();
    assert.deepEqual(errors, [], 'the page logged no error');
  });
  return page;
}

// Downloads every file the open download box offers; returns name -> bytes.
async function takeDownloads(page) {
  await page.waitForSelector('#downloads[open] #downloadList a');
  // Each link's name and the size the box gives beside it: a download is
  // taken once its file has that size (the browser may show it sooner).
  const links = await page.$$eval('#downloadList li', (rows) =>
    rows.map((li) => [li.querySelector('a').download, parseInt(li.querySelector('.size').textContent, 10)]));
  for (let i = 0; i < links.length; i++) await page.click(`#downloadList li:nth-child(${i + 1}) a`);
  const files = {};
  for (const [name, size] of links) {
    const file = path.join(page.downloads, name);
    for (let waited = 0; !fs.existsSync(file) || fs.statSync(file).size !== size; waited += 50) {
      if (waited > 10000) throw new Error(`no download of ${name} (${size} bytes)`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    files[name] = fs.readFileSync(file);
  }
  await page.click('#downloadsOK');
  fs.rmSync(page.downloads, { recursive: true, force: true });
  fs.mkdirSync(page.downloads);
  return files;
}

describe('the tree', () => {
  test('opening through the file input and expanding lists what ondrel-cli ls -R lists, in slot order', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    assert.equal(await page.$eval('#treeRows > .node .caption', (c) => c.textContent), 'demo.win');
    await expandNode(page, 'demo.win');
    await expandNode(page, 'demo.win', 'docs');
    await expandNode(page, 'demo.win', 'docs', 'docs_old');
    await expandNode(page, 'demo.win', 'progs');
    const listed = ondrelCli('ls', '-R', demo).split('\n').filter(Boolean);
    assert.deepEqual(await treePaths(page), listed);
    // Icons by kind; a file offers no expansion.
    const kinds = await page.$$eval('#treeRows > .node', (nodes) =>
      nodes.map((n) => [n.dataset.kind, n.dataset.expandable, n.querySelector('.icon').getAttribute('src')]));
    assert.deepEqual(kinds[0], ['container', 'true', 'icons/container.svg']);
    assert.ok(kinds.some(([kind, expandable]) => kind === 'file' && expandable === 'false'));
    // Icons and columns as the explorer's tree has them.
    assert.deepEqual(await page.$$eval('#treeHeader button', (s) => s.map((x) => x.textContent)),
      ['Name', 'Type', 'Size', 'Date']);
    const row = await page.$eval(`.node[data-id="${await nodeId(page, 'demo.win', 'progs', 'progs_hello_exe')}"] > .row`,
      (r) => [r.querySelector('.icon').getAttribute('src'), r.querySelector('.type').textContent]);
    assert.deepEqual(row, ['icons/executable.svg', 'executable']);
  });

  test('a container dropped on the page opens', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.win'));
      document.getElementById('TreeView1').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }, [...fs.readFileSync(demo)]);
    await page.waitForSelector('#treeRows > .node');
    await expandNode(page, 'dropped.win');
    assert.deepEqual(await treePaths(page), ['boot', 'README_txt', 'docs', 'progs']);
  });

  // Floppy and microdrive images and QDOS ZIP archives open as containers
  // do: the same entries as ondrel-cli lists, whatever the file's name.
  test('every medium opens and lists what ondrel-cli ls lists', { timeout: kTestTimeout }, async (t) => {
    const media = [
      ['floppy.img', (out) => execFileSync(path.join(root, 'build', 'ondrel-mkdemo'), ['--floppy', out])],
      ['cartridge.mdv', (out) => execFileSync(path.join(root, 'build', 'ondrel-mkdemo'), ['--microdrive', out])],
      ['archive.zip', (out) => ondrelCli('zip', '-q', demo, out)],
      ['no-extension', (out) => execFileSync(path.join(root, 'build', 'ondrel-mkdemo'), ['--floppy', out])],
    ];
    for (const [name, make] of media) {
      const file = path.join(work, name);
      make(file);
      const page = await newPage(t);
      if (!page) return;
      await openContainer(page, file);
      await expandNode(page, name);
      assert.deepEqual(await treePaths(page), cliLines('ls', file), name);
      await page.close();
    }
  });

  test('the keyboard walks, expands and collapses the tree', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    // Ctrl+O asks for a container, as File, Open does.
    const [chooser] = await Promise.all([page.waitForFileChooser(), ctrl(page, 'O')]);
    await chooser.accept([demo]);
    await page.waitForSelector('#treeRows > .node');
    const selectedCaption = () => page.$eval('.node.selected > .row .caption', (c) => c.textContent);
    await page.focus('#TreeView1');
    await page.keyboard.press('ArrowRight');  // expands the container
    await page.waitForFunction(() => rows.length > 1);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
    assert.equal(await selectedCaption(), 'docs');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => tree.get(selected).expanded && rows.length > 5);
    await page.keyboard.press('ArrowRight');
    assert.equal(await selectedCaption(), 'docs_letter_txt');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await selectedCaption(), 'docs');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.$eval('.node.selected', (n) => n.classList.contains('expanded')), false);
    await page.keyboard.press('End');
    assert.equal(await selectedCaption(), 'progs');
    // Enter expands a directory and views a file.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => tree.get(selected).expanded);
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedCaption(), 'progs_hello_exe');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#FormQuillView:not([hidden]) #RichEdit1 .hexline');
  });

  test('the popup menu shows the items the core turns on for the node', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    const popupFor = async (...names) => {
      const id = await nodeId(page, ...names);
      await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
      await page.waitForSelector('#menuPopup:not([hidden]) .menu-item');
      const shown = await page.$$eval('#menuPopup .menu-item', (items) => items.map((i) => i.dataset.name));
      await page.keyboard.press('Escape');
      return shown;
    };
    // Extract to ZIP... is on for every node, where the page has the ZIP writer.
    const zip = (await hasZip(page)) ? ['mnuTvExtractZip'] : [];
    // A tree goes into a ZIP of the emulator's files (without a folder picker).
    assert.deepEqual(await popupFor('demo.win'), ['mnuTvRootClose', 'mnuTvRootCheck', 'mnuTvInfo', 'mnuExtractOptions', 'mnuTreeZip', ...zip]);
    assert.deepEqual(await popupFor('demo.win', 'docs'), ['mnuTvInfo', 'mnuExtractOptions', 'mnuTreeZip', ...zip]);
    assert.deepEqual(await popupFor('demo.win', 'boot'), ['mnuTvInfo', 'mnuTvView', 'mnuExtractOptions', 'mnuTvExtract', ...zip]);
    // The File menu enables instead: View is on for a directory.
    await selectNode(page, 'demo.win', 'docs');
    await openMenu(page, '#menuFile');
    const enabled = await page.$$eval('#menuPopup .menu-item', (items) =>
      Object.fromEntries(items.map((i) => [i.dataset.name, !i.disabled])));
    assert.equal(enabled.mnuViewFile, true);
    assert.equal(enabled.mnuExtractFile, false);
    assert.equal(enabled.mnuClose, false);
  });

  test('closing the container removes it with everything below it', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    const first = await page.evaluate(() => roots[0]);
    await page.click(`.node[data-id="${first}"] > .row .caption`, { button: 'right' });
    await clickMenuItem(page, 'mnuTvRootClose');
    await page.waitForFunction(() => roots.length === 1);
    await expandNode(page, 'demo.win');
    assert.deepEqual(await treePaths(page), ['boot', 'README_txt', 'docs', 'progs']);
  });
});

describe('information and check', () => {
  test('the reports on a container, a directory and a file equal ondrel-cli info', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await selectNode(page, 'demo.win');
    assert.deepEqual(await reportLines(page), cliLines('info', demo));
    await expandNode(page, 'demo.win');
    assert.deepEqual(await reportLines(page), cliLines('info', '--listed', demo));
    await selectNode(page, 'demo.win', 'docs');
    assert.deepEqual(await reportLines(page), cliLines('info', demo, 'docs'));
    assert.equal(await page.$eval('#infoCaption', (h) => h.textContent), 'QL file information');
    await expandNode(page, 'demo.win', 'docs');
    assert.deepEqual(await reportLines(page), cliLines('info', '--listed', demo, 'docs'));
    await expandNode(page, 'demo.win', 'progs');
    await selectNode(page, 'demo.win', 'progs', 'progs_hello_exe');
    assert.deepEqual(await reportLines(page), cliLines('info', demo, 'progs/progs_hello_exe'));
  });

  test('the check report equals ondrel-cli check', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    const id = await selectNode(page, 'demo.win');
    await page.evaluate(() => { document.getElementById('Memo1').textContent = ''; });
    await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
    await clickMenuItem(page, 'mnuTvRootCheck');
    await page.waitForSelector('#FormInfo:not([hidden]) #Memo1 .line');
    const lines = await page.$$eval('#Memo1 .line', (l) => l.map((x) => x.textContent));
    assert.deepEqual(lines, cliLines('check', demo));
  });
});

describe('the viewer', () => {
  test('a Quill document opens in the Quill view with the runs of ondrel-cli view --json', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await expandNode(page, 'demo.win', 'docs');
    await selectNode(page, 'demo.win', 'docs', 'docs_letter_doc');
    assert.equal(await viewNode(page), 'quill');
    const runs = await page.$$eval('#RichEdit1 .run', (spans) => spans.map((s) => ({
      text: s.textContent,
      bold: s.classList.contains('bold'),
      italic: s.classList.contains('italic'),
      underline: s.classList.contains('underline'),
      strikeout: s.classList.contains('strikeout'),
      endsParagraph: s.dataset.endsParagraph === 'true',
    })));
    // A Quill document is QL text: read in the QL character set until the
    // user chooses one, as ondrel-cli quill reads it.
    const qlRuns = JSON.parse(ondrelCli('view', '--as', 'quill', '--json', '--charset', 'ql', demo, 'docs/docs_letter_doc'));
    assert.deepEqual(runs, qlRuns);
    // The styles are drawn.
    const styles = await page.$$eval('#RichEdit1 .run', (spans) => spans.map((s) => {
      const style = getComputedStyle(s);
      return [Number(style.fontWeight) >= 700, style.fontStyle, style.textDecorationLine];
    }));
    runs.forEach((run, i) => {
      assert.equal(styles[i][0], run.bold);
      assert.equal(styles[i][1], run.italic ? 'italic' : 'normal');
      assert.equal(styles[i][2].includes('underline'), run.underline);
      assert.equal(styles[i][2].includes('line-through'), run.strikeout);
    });
    assert.ok(runs.some((r) => r.bold) && runs.some((r) => r.italic), 'the demo letter has styled words');
    assert.equal(await page.$eval('#viewerCaption', (h) => h.textContent), 'docs_letter_doc   [Quill text format]');
    // Once the user chooses a character set (QL on, then off), the open view
    // is drawn again in it.
    await page.click('#menuLang');
    await clickMenuItem(page, 'mnuLangQlCharset');
    await page.click('#menuLang');
    await clickMenuItem(page, 'mnuLangQlCharset');
    const pcRuns = JSON.parse(ondrelCli('view', '--as', 'quill', '--json', '--charset', 'windows-1252', demo, 'docs/docs_letter_doc'));
    await page.waitForFunction((expected) => [...document.querySelectorAll('#RichEdit1 .run')]
      .map((s) => s.textContent).join('|') === expected, {}, pcRuns.map((r) => r.text).join('|'));
    assert.notDeepEqual(qlRuns.map((r) => r.text), pcRuns.map((r) => r.text), 'the letter has QL accents');
    // Save as HTML gives the page ondrel-cli quill writes.
    await pickViewerItem(page, 'menuFile', 'mnuSaveHtml');
    const [html] = Object.values(await takeDownloads(page));
    assert.equal(html.toString('utf8'),
      ondrelCli('quill', '--to', 'html', '--charset', 'windows-1252', demo, 'docs/docs_letter_doc'));
  });

  test('the hex view of a binary and the text view equal ondrel-cli view --json', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await expandNode(page, 'demo.win', 'progs');
    await selectNode(page, 'demo.win', 'progs', 'progs_table_bin');
    assert.equal(await viewNode(page), 'hex');
    const hex = JSON.parse(ondrelCli('view', '--as', 'hex', '--json', demo, 'progs/progs_table_bin'));
    assert.deepEqual(await page.$$eval('#RichEdit1 .hexline', (l) => l.map((x) => x.textContent)), hex.lines);
    assert.equal(await page.$('#RichEdit1 .tail'), null);
    // The text view chosen from the menu stops at the first zero byte and warns.
    await pickViewerItem(page, 'menuOptions', 'mnuViewAsText');
    assert.equal(await messageBoxText(page), 'This file contains zeros and may have been truncated');
    const text = JSON.parse(ondrelCli('view', '--as', 'text', '--json', demo, 'progs/progs_table_bin'));
    assert.equal(await page.$eval('#RichEdit1', (v) => v.textContent), text.text);
    // A plain text file opens as text; the Quill item is not offered for it.
    await selectNode(page, 'demo.win', 'README_txt');
    assert.equal(await viewNode(page), 'text');
    const readme = JSON.parse(ondrelCli('view', '--as', 'text', '--json', demo, 'README_txt'));
    assert.equal(await page.$eval('#RichEdit1', (v) => v.textContent), readme.text);
    await openMenu(page, '[data-viewer-menu="menuOptions"]');
    const offered = await page.$$eval('#menuPopup .menu-item', (i) => i.map((x) => x.dataset.name));
    assert.deepEqual(offered, ['mnuWordWrap', 'mnuViewAsText', 'mnuViewAsHex']);
    // Word wrap goes off and on again.
    await clickMenuItem(page, 'mnuWordWrap');
    assert.equal(await page.$eval('#RichEdit1', (v) => getComputedStyle(v).whiteSpace), 'pre');
    await pickViewerItem(page, 'menuOptions', 'mnuWordWrap');
    assert.equal(await page.$eval('#RichEdit1', (v) => getComputedStyle(v).whiteSpace), 'pre-wrap');
  });
});

describe('a larger container', () => {
  test('the hex view stops at 8,192 bytes with the truncated line, as ondrel-cli view --json', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    const image = path.join(work, 'sized.win');
    execFileSync(path.join(root, 'build', 'bench', 'ondrel-mksized'), ['2', image]);
    await openContainer(page, image);
    await expandNode(page, 'sized.win');
    await expandNode(page, 'sized.win', 'data');
    await selectNode(page, 'sized.win', 'data', 'data_part_0_bin');
    assert.equal(await viewNode(page), 'hex');
    const hex = JSON.parse(ondrelCli('view', '--as', 'hex', '--json', image, 'data/data_part_0_bin'));
    assert.equal(hex.truncated, true);
    assert.deepEqual(await page.$$eval('#RichEdit1 .hexline', (l) => l.map((x) => x.textContent)), hex.lines);
    assert.equal(await page.$eval('#RichEdit1 .tail', (x) => x.textContent), 'truncated');
    // A whole file of the container, read in slices, downloads intact.
    await ctrl(page, 'S');
    const downloaded = await takeDownloads(page);
    assert.ok(downloaded.data_part_0_bin.equals(execFileSync(cli, ['cat', image, 'data/data_part_0_bin'],
      { maxBuffer: 1 << 26 })));
  });
});

// Whether the page was built with the ZIP writer (scripts/build-web says so
// when it was not).
function hasZip(page) {
  return page.evaluate(() => texts.zip);
}

// The central directory of a ZIP archive: per entry its name, host, method,
// DOS time, CRC, sizes and extra fields (ID -> hex), and the extra fields of
// its local header.
function zipEntries(bytes) {
  const end = bytes.length - 22;
  assert.equal(bytes.readUInt32LE(end), 0x06054b50, 'an end record without comment');
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const extras = (from, size) => {
    const fields = {};
    for (let p = from; p < from + size; p += 4 + bytes.readUInt16LE(p + 2)) {
      fields[bytes.readUInt16LE(p).toString(16)] = bytes.subarray(p + 4, p + 4 + bytes.readUInt16LE(p + 2)).toString('hex');
    }
    return fields;
  };
  const entries = [];
  for (let i = 0; i < count; i++) {
    assert.equal(bytes.readUInt32LE(at), 0x02014b50);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extraLength = bytes.readUInt16LE(at + 30);
    const local = bytes.readUInt32LE(at + 42);
    const localName = bytes.readUInt16LE(local + 26);
    entries.push({
      name: bytes.subarray(at + 46, at + 46 + nameLength).toString('utf8'),
      host: bytes[at + 5],
      method: bytes.readUInt16LE(at + 10),
      dosTime: bytes.readUInt32LE(at + 12),
      crc: bytes.readUInt32LE(at + 16),
      sizes: [bytes.readUInt32LE(at + 20), bytes.readUInt32LE(at + 24)],
      central: extras(at + 46 + nameLength, extraLength),
      local: extras(local + 30 + localName, bytes.readUInt16LE(local + 28)),
    });
    at += 46 + nameLength + extraLength + bytes.readUInt16LE(at + 32);
  }
  return entries;
}

describe('downloads', () => {
  const styles = [
    ['simple', 'chkSimple'],
    ['qlay', 'chkQLay'],
    ['qemul', 'chkQEmul'],
    ['qlay+qemul', 'chkQLayAndQEmul'],
  ];
  // Downloads of one file each share one qlay.dir, as files extracted into
  // one folder do: the qlay.dir offered holds the records of every download
  // in the QLay style so far (ondrel-cli extracting into one folder).
  test('a file downloaded in each style has the bytes ondrel-cli extract writes', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await expandNode(page, 'demo.win', 'progs');
    const shared = fs.mkdtempSync(path.join(work, 'cli-shared-'));
    for (const entry of ['progs/progs_hello_exe', 'README_txt']) {
      for (const [style, button] of styles) {
        await page.click('#menuFile');
        await clickMenuItem(page, 'mnuExtractOptions2');
        await page.waitForSelector('#formExtract[open]');
        await page.click(`#${button}`);
        await page.click('#btnOK');
        await page.waitForFunction(() => !document.getElementById('formExtract').open);
        await selectNode(page, 'demo.win', ...entry.split('/'));
        await ctrl(page, 'S');
        const downloaded = await takeDownloads(page);

        const folder = fs.mkdtempSync(path.join(work, 'cli-'));
        const name = path.basename(entry);
        ondrelCli('extract', '--style', style, demo, entry, path.join(folder, name));
        assert.deepEqual(Object.keys(downloaded).sort(), fs.readdirSync(folder).sort(), `${entry} as ${style}`);
        ondrelCli('extract', '--style', style, demo, entry, path.join(shared, name));
        for (const file of Object.keys(downloaded)) {
          assert.ok(downloaded[file].equals(fs.readFileSync(path.join(shared, file))), `${entry} as ${style}: ${file}`);
        }
        if (entry === 'README_txt' && style === 'qlay') {
          assert.equal(downloaded['qlay.dir'].length, 2 * 64, 'both files\' records');
        }
      }
    }
  });

  test('Extract to ZIP... on a container, a directory and a file gives the archive ondrel-cli zip writes', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    if (!(await hasZip(page))) {
      t.skip('the page was built without ZIP downloads (see scripts/build-web\'s output)');
      return;
    }
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await expandNode(page, 'demo.win', 'progs');
    const cases = [
      [[], 'demo.win.zip', 'popup'],
      [['progs'], 'progs.zip', 'file'],
      [['progs', 'progs_hello_exe'], 'progs_hello_exe.zip', 'popup'],
    ];
    for (const [names, archive, menu] of cases) {
      const id = await nodeId(page, 'demo.win', ...names);
      if (menu === 'popup') {
        await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
        await clickMenuItem(page, 'mnuTvExtractZip');
      } else {
        await selectNode(page, 'demo.win', ...names);
        await openMenu(page, '#menuFile');
        await clickMenuItem(page, 'mnuExtractZip');
      }
      await page.waitForSelector('#downloads[open] #downloadList a');
      const summary = await page.$eval('#downloadSummary', (s) => s.textContent);
      const downloaded = await takeDownloads(page);
      assert.deepEqual(Object.keys(downloaded), [archive]);

      const out = path.join(fs.mkdtempSync(path.join(work, 'zip-')), archive);
      const line = ondrelCli('zip', demo, ...(names.length ? [names.join('/')] : []), out).trim();
      const expected = fs.readFileSync(out);
      const got = downloaded[archive];
      const entries = zipEntries(got);
      assert.deepEqual(entries, zipEntries(expected), `${archive}: entries, data and extra fields`);
      for (const entry of entries.filter((e) => !e.name.endsWith('/'))) {
        assert.equal(entry.central.fb4a.length, 72 * 2, `${entry.name}: the SMS/QDOS field`);
        assert.equal(entry.local.fb4a, entry.central.fb4a);
      }
      assert.ok(got.equals(expected), `${archive}: byte for byte`);
      // The explorer's summary, with the counts ondrel-cli gives.
      assert.equal(summary, 'Z' + line.slice(1).replace(out, archive) + '.');
    }
  });

  test('the options dialog refuses an empty extension where one is needed', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await page.click('#menuFile');
    await clickMenuItem(page, 'mnuExtractOptions2');
    await page.waitForSelector('#formExtract[open]');
    assert.equal(await page.$eval('#panelQEmulatorSpecific', (p) => p.hidden), true);
    await page.click('#chkQLayAndQEmul');
    await page.waitForFunction(() => !document.getElementById('panelQEmulatorSpecific').hidden);
    await page.click('#editQEmulExt', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.keyboard.type('a*b');  // the box's filter refuses '*'
    await page.waitForFunction(() => document.getElementById('editQEmulExt').value === 'ab');
    await page.click('#editQEmulExt', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.getElementById('editQEmulExt').value === '');
    await page.click('#btnOK');
    assert.equal(await messageBoxText(page),
      'You must give a Q-emuLator extension, unless you export for Q-emuLator only');
    assert.equal(await page.$eval('#formExtract', (d) => d.open), true, 'the dialog stays open');
  });
});

describe('languages, errors and requests', () => {
  test('French captions and reports, as ondrel-cli info --lang fr', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await selectNode(page, 'demo.win', 'README_txt');
    await viewNode(page);
    await page.click('#menuLang');
    await clickMenuItem(page, 'mnuLangFrancais');
    await page.waitForFunction(() => document.getElementById('menuFile').textContent === 'Fichier');
    // The viewer open meanwhile is drawn again in French.
    await page.waitForFunction(() =>
      document.getElementById('viewerCaption').textContent === 'README_txt   [simple texte]');
    await selectNode(page, 'demo.win');
    assert.deepEqual(await reportLines(page), cliLines('info', '--lang', 'fr', '--listed', demo));
    await openMenu(page, '#menuFile');
    const captions = await page.$$eval('#menuPopup .menu-item .label', (l) => l.map((x) => x.textContent));
    assert.ok(captions.includes('Ouvrir un QXL.WIN'), captions.join(', '));
    await page.keyboard.press('Escape');
    await openMenu(page, '#menuLang');
    const checked = await page.$$eval('#menuPopup [aria-checked="true"]', (i) => i.map((x) => x.dataset.name));
    assert.deepEqual(checked, ['mnuLangFrancais']);
  });

  test('a file that is not a container and a damaged container show their errors', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    const notContainer = path.join(work, 'notes.txt');
    fs.writeFileSync(notContainer, 'just some text, not a QXL.WIN container\n');
    await openContainer(page, notContainer);
    assert.equal(await messageBoxText(page), 'Not a QXL.WIN-formatted file !');
    assert.equal(await page.evaluate(() => roots.length), 0);

    // The header and map survive; the root directory's clusters are cut off.
    const damaged = path.join(work, 'cut.win');
    fs.writeFileSync(damaged, fs.readFileSync(demo).subarray(0, 1024));
    await openContainer(page, damaged);
    const id = await nodeId(page, 'cut.win');
    await page.click(`.node[data-id="${id}"] > .row .twisty`);
    await page.waitForSelector('#messageBox[open]');
    assert.equal(await page.$eval('#messageContext', (p) => p.textContent), 'cut.win');
    assert.match(await messageBoxText(page), /^(unexpected end of QLWA file|cluster index too big)\.$/);

    // A directory that points back at the root is not listed: Enter and a
    // double click show why, naming the node.
    const looping = path.join(work, 'loop.win');
    execFileSync(path.join(root, 'build', 'ondrel-mkdemo'), ['--root-loop', looping]);
    await openContainer(page, looping);
    await expandNode(page, 'loop.win');
    await selectNode(page, 'loop.win', 'loop');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#messageBox[open]');
    assert.match(await page.$eval('#messageContext', (p) => p.textContent), /loop\.win[\s\S]*loop/);
    assert.equal(await messageBoxText(page), 'directory chain revisits a cluster.');
    const loopId = await nodeId(page, 'loop.win', 'loop');
    await page.click(`.node[data-id="${loopId}"] > .row .caption`, { clickCount: 2 });
    assert.equal(await messageBoxText(page), 'directory chain revisits a cluster.');
  });

  test('the page works when opened from file://', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t, 'file://' + path.join(site, 'index.html'));
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    assert.deepEqual(await treePaths(page), ['boot', 'README_txt', 'docs', 'progs']);
  });

  test('every request was for one of the page\'s own files', { timeout: kTestTimeout }, (t) => {
    if (skipReason) {
      t.skip(skipReason);
      return;
    }
    const own = new Set(['/']);
    const walk = (folder, prefix) => {
      for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
        if (entry.isDirectory()) walk(path.join(folder, entry.name), prefix + entry.name + '/');
        else own.add(prefix + entry.name);
      }
    };
    walk(site, '/');
    assert.ok(requests.length > 0);
    for (const url of requests) {
      const parsed = new URL(url);
      if (parsed.protocol === 'blob:') {
        assert.ok(url.startsWith('blob:' + origin + '/') || url.startsWith('blob:null/'), url);
      } else if (parsed.protocol === 'file:') {
        assert.ok(own.has('/' + path.relative(site, decodeURIComponent(parsed.pathname)).split(path.sep).join('/')), url);
      } else {
        assert.equal(parsed.origin, origin, url);
        assert.ok(own.has(parsed.pathname), url);
      }
    }
  });
});

// The files below a folder: relative path -> bytes.
function folderFiles(folder) {
  const out = {};
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.isDirectory()) walk(path.join(dir, entry.name), prefix + entry.name + '/');
      else out[prefix + entry.name] = fs.readFileSync(path.join(dir, entry.name));
    }
  };
  walk(folder, '');
  return out;
}

// The files of a ZIP archive of stored entries: name -> bytes, found
// through the central directory's local header offsets.
function storedZipFiles(bytes) {
  const end = bytes.length - 22;
  assert.equal(bytes.readUInt32LE(end), 0x06054b50);
  const out = {};
  let at = bytes.readUInt32LE(end + 16);
  for (let i = 0; i < bytes.readUInt16LE(end + 10); i++) {
    assert.equal(bytes.readUInt32LE(at), 0x02014b50);
    const nameLength = bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    const size = bytes.readUInt32LE(at + 24);
    const local = bytes.readUInt32LE(at + 42);
    assert.equal(bytes.readUInt32LE(local), 0x04034b50);
    assert.equal(bytes.readUInt16LE(at + 10), 0, `${name}: stored`);
    const start = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    if (!name.endsWith('/')) out[name] = bytes.subarray(start, start + size);
    at += 46 + nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  return out;
}

// A file of the origin's private file system (what the test's pickers chose).
async function privateFile(page, ...names) {
  const base64 = await page.evaluate(async (names) => {
    let dir = await navigator.storage.getDirectory();
    for (const name of names.slice(0, -1)) dir = await dir.getDirectoryHandle(name);
    const file = await (await dir.getFileHandle(names[names.length - 1])).getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, names);
  return Buffer.from(base64, 'base64');
}

async function privateFolder(page, name) {
  const files = await page.evaluate(async (name) => {
    const out = [];
    const walk = async (dir, prefix) => {
      for await (const [entry, handle] of dir.entries()) {
        if (handle.kind === 'directory') await walk(handle, prefix + entry + '/');
        else out.push(prefix + entry);
      }
    };
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle(name), '');
    return out;
  }, name);
  const out = {};
  for (const file of files) out[file] = await privateFile(page, name, ...file.split('/'));
  return out;
}

async function chooseStyle(page, button) {
  await page.click('#menuFile');
  await clickMenuItem(page, 'mnuExtractOptions2');
  await page.waitForSelector('#formExtract[open]');
  await page.click(`#${button}`);
  await page.click('#btnOK');
  await page.waitForFunction(() => !document.getElementById('formExtract').open);
}

async function popupItem(page, names, item) {
  const id = await nodeId(page, ...names);
  await page.evaluate((id) => { reveal(id); drawRows(); }, id);
  await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
  await clickMenuItem(page, item);
}

// Containers the tests of big work share, made once.
let bigImages = null;
function bigImage(kind) {
  if (!bigImages) bigImages = {};
  if (!bigImages[kind]) {
    bigImages[kind] = path.join(work, `bench-${kind}.win`);
    execFileSync(path.join(root, 'build', 'bench', 'ondrel-mkbench'), [...(kind === 'large' ? ['--large'] : []), bigImages[kind]]);
  }
  return bigImages[kind];
}

describe('exports in the export worker', () => {
  // Files of 4 MB: their local headers, written again once their sizes are
  // known, lie in pieces already sent.
  test('Extract to ZIP... streamed into the chosen file, or into a Blob, is what ondrel-cli zip writes', { timeout: kTestTimeout }, async (t) => {
    const image = path.join(work, 'sized16.win');
    execFileSync(path.join(root, 'build', 'bench', 'ondrel-mksized'), ['16', image]);
    const out = path.join(fs.mkdtempSync(path.join(work, 'zip-')), 'all.zip');
    ondrelCli('zip', image, out);
    const expected = fs.readFileSync(out);
    for (const pickers of ['opfs', 'none']) {
      const page = await newPage(t, undefined, { pickers });
      if (!page) return;
      if (!(await hasZip(page))) {
        t.skip('the page was built without ZIP downloads');
        return;
      }
      await openContainer(page, image);
      await popupItem(page, ['sized16.win'], 'mnuTvExtractZip');
      await page.waitForSelector('#downloads[open]', { timeout: 90000 });
      let got;
      if (pickers === 'opfs') {
        // Saved, not offered: the box has the summary and no link.
        assert.equal(await page.$$eval('#downloadList a', (a) => a.length), 0);
        assert.match(await page.$eval('#downloadSummary', (s) => s.textContent), /\nSaved: sized16\.win\.zip$/);
        got = await privateFile(page, 'sized16.win.zip');
      } else {
        got = (await takeDownloads(page))['sized16.win.zip'];
      }
      assert.equal(got.length, expected.length, pickers);
      assert.ok(got.equals(expected), `${pickers}: byte for byte`);
      await page.close();
    }
  });

  test('the QLay tree, as a ZIP and into a chosen folder, holds the files extract -R --style qlay writes', { timeout: kTestTimeout }, async (t) => {
    const expected = path.join(fs.mkdtempSync(path.join(work, 'tree-')), 'out');
    ondrelCli('extract', '-R', '--style', 'qlay', demo, expected);
    const want = folderFiles(expected);
    assert.ok(Object.keys(want).some((f) => f.endsWith('qlay.dir')));
    for (const pickers of ['none', 'opfs']) {
      const page = await newPage(t, undefined, { pickers });
      if (!page) return;
      await openContainer(page, demo);
      await chooseStyle(page, 'chkQLay');
      if (pickers === 'none') {
        // Each file leaves the export worker once written, not all at the
        // end: it comes before the progress of the last file.
        await page.evaluate(() => {
          window.arrivals = [];
          const draw = drawProgress;
          drawProgress = (p) => { window.ended = p.done === p.total; draw(p); };
          const add = TreeZip.prototype.addFile;
          TreeZip.prototype.addFile = function (name, ...rest) {
            window.arrivals.push([name, !window.ended]);
            return add.call(this, name, ...rest);
          };
        });
        await popupItem(page, ['demo.win'], 'mnuTreeZip');
        await page.waitForSelector('#downloads[open]');
        assert.equal(await page.$eval('#downloadsTitle', (h) => h.textContent), 'QLay tree as ZIP...: demo.win');
        const files = await takeDownloads(page);
        assert.deepEqual(Object.keys(files), ['demo.win.zip']);
        const early = await page.evaluate(() => window.arrivals.filter(([name, before]) => before && !name.endsWith('qlay.dir')));
        assert.equal(early.length, Object.keys(want).filter((f) => !f.endsWith('qlay.dir')).length, JSON.stringify(early));
        const got = storedZipFiles(files['demo.win.zip']);
        assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort());
        for (const name of Object.keys(want)) assert.ok(got[name].equals(want[name]), name);
      } else {
        await popupItem(page, ['demo.win'], 'mnuTvExtractFolder');
        await page.waitForSelector('#downloads[open]');
        await page.click('#downloadsOK');
        const got = await privateFolder(page, 'picked');
        assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort());
        for (const name of Object.keys(want)) assert.ok(got[name].equals(want[name]), name);
      }
      await page.close();
    }
  });

  test('an export shows its progress, leaves the tree usable and stops at once', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    if (!(await hasZip(page))) {
      t.skip('the page was built without ZIP downloads');
      return;
    }
    const image = bigImage('large');
    const caption = path.basename(image);
    await openContainer(page, image);
    await popupItem(page, [caption], 'mnuTvExtractZip');
    // Files and megabytes counted as they go.
    // (polled: the plan of 50,001 files takes a while before the first)
    const counting = () => page.evaluate(() => /^[\d,]+ of 50,001 files, [\d.]+ of [\d.]+ MB$/.test(
      document.getElementById('exportText').textContent) && document.getElementById('exportProgress').value > 0);
    for (let waited = 0; !(await counting()); waited += 200) {
      assert.ok(waited < 90000, 'no progress within 90 s');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    // The tree answers meanwhile.
    await expandNode(page, caption);
    await expandNode(page, caption, 'd0');
    assert.ok((await treePaths(page)).includes('d0'));
    const stopped = await page.evaluate(async () => {
      const start = performance.now();
      document.getElementById('exportStop').click();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return { ms: performance.now() - start, hidden: document.getElementById('exportBar').hidden };
    });
    assert.ok(stopped.hidden && stopped.ms < 100, JSON.stringify(stopped));
    assert.equal(await messageBoxText(page), 'Stopped: nothing was saved.');
    assert.equal(await page.$eval('#downloads', (d) => d.open), false);
    // A new export starts afresh.
    await popupItem(page, [caption, 'd0'], 'mnuTvExtractZip');
    await page.waitForSelector('#downloads[open] #downloadList a', { timeout: 60000 });
    assert.match(await page.$eval('#downloadSummary', (s) => s.textContent), /^Zipped /);
  });
});

describe('a big tree and the keyboard', () => {
  test('expanding 10,000 entries blocks no frame for 100 ms and draws only the rows in sight', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    const image = bigImage('large');
    const caption = path.basename(image);
    await openContainer(page, image);
    await expandNode(page, caption);
    await page.evaluate(() => {
      window.longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longest = Math.max(window.longest, entry.duration);
      }).observe({ type: 'longtask' });
    });
    await expandNode(page, caption, 'many');
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
    assert.ok(await page.evaluate(() => rows.length) > 10000);
    const longest = await page.evaluate(() => window.longest);
    assert.ok(longest < 100, `the longest task took ${longest} ms`);
    // Only the rows in sight are in the document, before and after keys.
    const drawnRows = () => page.$$eval('#treeRows > .node', (n) => n.length);
    assert.ok(await drawnRows() < 80);
    for (const key of ['ArrowDown', 'PageDown', 'PageDown', 'End', 'PageUp', 'ArrowUp']) await page.keyboard.press(key);
    assert.ok(await drawnRows() < 80);
    const at = await page.evaluate(() => rowOf.get(selected));
    assert.equal(at, (await page.evaluate(() => rows.length)) - 1 - (await page.evaluate(() =>
      Math.max(1, Math.floor(document.getElementById('TreeView1').clientHeight / kRowHeight) - 1))) - 1);
  });

  test('sorting, *, type-ahead, Alt+letter and the tree items\' names', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await openContainer(page, demo);
    await expandNode(page, 'demo.win');
    await selectNode(page, 'demo.win');
    // `*` lists and expands everything below.
    await page.keyboard.press('*');
    await page.waitForFunction(() => !document.body.classList.contains('busy') && tree.get(nodeAt(['demo.win', 'docs', 'docs_old'])).expanded);
    assert.deepEqual(await treePaths(page), ondrelCli('ls', '-R', demo).split('\n').filter(Boolean));
    const shown = () => page.evaluate(() => rows.map((id) => tree.get(id).node.caption));
    const slotOrder = await shown();
    // Size: ascending, descending, then slot order again.
    const sizes = async () => page.evaluate(() => shownChildren(tree.get(nodeAt(['demo.win']))).map((id) => tree.get(id).node.caption));
    await page.click('#treeHeader button[data-column="2"]');
    await page.waitForFunction(() => sorting.column === 2);
    assert.deepEqual(await sizes(), ['docs', 'progs', 'boot', 'README_txt']);
    assert.equal(await page.$eval('#treeHeader button[data-column="2"]', (b) => b.getAttribute('aria-sort')), 'ascending');
    await page.click('#treeHeader button[data-column="2"]');
    await page.waitForFunction(() => sorting.descending);
    assert.deepEqual(await sizes(), ['README_txt', 'boot', 'docs', 'progs']);
    await page.click('#treeHeader button[data-column="2"]');
    await page.waitForFunction(() => sorting.column === -1);
    assert.deepEqual(await shown(), slotOrder);
    // Name: folders first either way.
    await page.click('#treeHeader button[data-column="0"]');
    await page.waitForFunction(() => sorting.column === 0);
    assert.deepEqual(await sizes(), ['docs', 'progs', 'boot', 'README_txt']);
    await page.click('#treeHeader button[data-column="0"]');
    await page.waitForFunction(() => sorting.descending);
    assert.deepEqual(await sizes(), ['progs', 'docs', 'README_txt', 'boot']);
    // Type-ahead: letters pick the next row starting with them.
    await selectNode(page, 'demo.win');
    await page.keyboard.type('do');
    assert.equal(await page.evaluate(() => tree.get(selected).node.caption), 'docs');
    await new Promise((resolve) => setTimeout(resolve, 1100));
    await page.keyboard.type('r');
    assert.equal(await page.evaluate(() => tree.get(selected).node.caption), 'README_txt');
    // The focus is on the tree item, whose name is its caption alone.
    const focused = await page.evaluate(() => [document.activeElement.getAttribute('role'),
      document.activeElement.getAttribute('aria-label'), document.activeElement.getAttribute('aria-selected')]);
    assert.deepEqual(focused, ['treeitem', 'README_txt', 'true']);
    const snapshot = await page.accessibility.snapshot({ root: await page.$('#TreeView1') });
    const names = [];
    const walk = (n) => { if (n.role === 'treeitem') names.push(n.name); (n.children || []).forEach(walk); };
    walk(snapshot);
    assert.ok(names.includes('docs') && !names.some((n) => /[▶▼]|directory/.test(n)), names.join(', '));
    // Collapsing the folder of the selected file selects the folder.
    await selectNode(page, 'demo.win', 'docs', 'docs_letter_doc');
    await page.click(`${await rowOfNode(page, await nodeId(page, 'demo.win', 'docs'))} > .row .twisty`);
    assert.deepEqual(await page.evaluate(() => [tree.get(selected).node.caption, document.activeElement.getAttribute('aria-label')]),
      ['docs', 'docs']);
    // Alt and a menu's letter opens it.
    await page.keyboard.down('Alt');
    await page.keyboard.press('f');
    await page.keyboard.up('Alt');
    await page.waitForSelector('#menuPopup:not([hidden]) [data-name="mnuOpen"]');
  });

  test('at 683 and 390 px nothing scrolls sideways; the selected row and the viewer show their focus', { timeout: kTestTimeout }, async (t) => {
    for (const width of [683, 390]) {
      const page = await newPage(t, undefined, { width });
      if (!page) return;
      await openContainer(page, demo);
      await page.keyboard.press('*');
      await page.waitForFunction(() => !document.body.classList.contains('busy') && rows.length > 8);
      await selectNode(page, 'demo.win', 'docs', 'docs_old');
      const overflow = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth - window.innerWidth,
        tree: document.getElementById('TreeView1').scrollWidth - document.getElementById('TreeView1').clientWidth,
        header: [...document.querySelectorAll('#menubar .menu-title')].every((b) => b.getBoundingClientRect().right <= window.innerWidth),
      }));
      assert.deepEqual(overflow, { page: 0, tree: 0, header: true }, `${width} px`);
      // The selected, focused row: at least 4.5:1 for its caption and columns.
      const contrast = await page.evaluate(() => {
        const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
        const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
          .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
        const row = document.activeElement.querySelector('.row');
        const back = lum(rgb(getComputedStyle(row).backgroundColor));
        return [...row.querySelectorAll('.caption, .column')].filter((e) => e.offsetParent).map((e) => {
          const fore = lum(rgb(getComputedStyle(e).color));
          return (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05);
        });
      });
      assert.ok(contrast.length >= 2 && contrast.every((c) => c >= 4.5), contrast.join(', '));
      // Deep rows keep being indented past six levels.
      assert.ok(await page.evaluate(() => indent(8) > indent(6) && indent(6) > indent(5)));
      await selectNode(page, 'demo.win', 'README_txt');
      // Viewed with Ctrl+V, the file's view has the focus, and shows it.
      await viewNode(page);
      const ring = await page.$eval('#RichEdit1', (v) => document.activeElement === v && getComputedStyle(v).boxShadow);
      assert.ok(ring && ring !== 'none', `the viewer's focus ring: ${ring}`);
      await page.close();
    }
  });

  test('French panel titles, About this page, and the language and character set remembered', { timeout: kTestTimeout }, async (t) => {
    const page = await newPage(t);
    if (!page) return;
    await page.click('#menuLang');
    await clickMenuItem(page, 'mnuLangFrancais');
    await page.waitForFunction(() => document.getElementById('TreeView1').getAttribute('aria-label') === 'Arborescence');
    await page.click('#menuLang');
    await clickMenuItem(page, 'mnuLangQlCharset');
    await page.waitForFunction(() => texts.qlCharset);
    await page.click('#mnuAbout');
    await clickMenuItem(page, 'mnuAboutPage');
    assert.match(await messageBoxText(page), /^Ce que l'explorateur de bureau a et que cette page n'a pas :\n\n• /);
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    assert.equal(await page.$eval('#menuFile', (m) => m.textContent), 'Fichier');
    assert.equal(await page.$eval('#FormInfo', (p) => p.getAttribute('aria-label')), 'Informations');
    assert.equal(await page.evaluate(() => texts.qlCharset), true);
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).sort()), ['ondrel-charset', 'ondrel-language']);
    await page.evaluate(() => localStorage.clear());
  });
});
