// The web page's benchmark of big work: on the 1 GB container of
// `ondrel-mkbench --large`,
// - the browser's memory while Extract to ZIP... writes the whole container
//   (the peak resident memory of all of Chromium's processes above what they
//   held once the container was open, sampled every 100 ms), against the
//   archive's size, and the time it took;
// - the longest task (PerformanceObserver "longtask") while the directory of
//   10,000 files is expanded, and the time until its rows are shown.
//   node bench-export.mjs IMAGE
import fs from 'node:fs';
import path from 'node:path';
import { expandNode, launchChromium, nodeId, openContainer, startServer } from './driver.mjs';

const [image] = process.argv.slice(2);
const browser = await launchChromium();
const { server, origin } = await startServer();

// The resident memory of the browser and every process below it, in bytes.
function browserMemory() {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // The process ended meanwhile.
    }
  }
  let total = 0;
  const walk = (pid) => {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      total += Number(status.match(/VmRSS:\s+(\d+)/)[1]) * 1024;
    } catch {
      return;
    }
    for (const child of children.get(pid) || []) walk(child);
  };
  walk(browser.process().pid);
  return total;
}

// sink: 'blob' takes the save picker away (the page builds a Blob of parts
// and offers it), 'stream' gives a picker choosing a file of the origin's
// private file system, which the page writes as the archive is made. The
// page before the export worker had neither: it offered the archive's bytes.
async function zipMemory(sink) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument((sink) => {
    window.showSaveFilePicker = sink === 'blob' ? undefined
      : async ({ suggestedName }) => (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
  }, sink);
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-ready]');
  await openContainer(page, image);
  const baseline = browserMemory();
  let peak = baseline;
  const sampler = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 100);
  const start = performance.now();
  const id = await nodeId(page, path.basename(image));
  await page.click(`.node[data-id="${id}"] > .row .caption`, { button: 'right' });
  const item = await page.waitForSelector('#menuPopup:not([hidden]) [data-name="mnuTvExtractZip"]');
  await item.click();
  // The archive is ready once the box offers it.
  // (polled: one wait of the protocol would time out on the old page, whose
  // worker answered nothing until the whole archive was made)
  while (!(await page.$('#downloads[open]'))) await new Promise((r) => setTimeout(r, 250));
  const ms = performance.now() - start;
  clearInterval(sampler);
  peak = Math.max(peak, browserMemory());
  const size = sink === 'blob' ? await page.$eval('#downloadList li .size', (s) => parseInt(s.textContent, 10))
    : await page.evaluate(async (name) => (await (await (await navigator.storage.getDirectory())
      .getFileHandle(name)).getFile()).size, path.basename(image) + '.zip');
  await page.close();
  return { ms, peak: peak - baseline, size };
}

async function expansion() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 640 });
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-ready]');
  await openContainer(page, image);
  await expandNode(page, path.basename(image));
  await page.evaluate(() => {
    window.benchLongest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.benchLongest = Math.max(window.benchLongest, entry.duration);
    }).observe({ type: 'longtask' });
  });
  const start = performance.now();
  await expandNode(page, path.basename(image), 'many');
  await page.waitForFunction(() => [...document.querySelectorAll('#TreeView1 .caption')]
    .some((c) => c.textContent === 'many_f1'));
  // A frame after the rows are drawn, so that their task has ended.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  const ms = performance.now() - start;
  const longest = await page.evaluate(() => window.benchLongest);
  await page.close();
  return { ms, longest };
}

try {
  const mb = (n) => (n / 1048576).toFixed(1);
  for (const sink of ['blob', 'stream']) {
    const zip = await zipMemory(sink);
    console.log(`Extract to ZIP of ${path.basename(image)} (${sink}): archive ${mb(zip.size)} MB, ` +
      `peak memory above the open page ${mb(zip.peak)} MB (${(zip.peak / zip.size).toFixed(2)} × the archive), ` +
      `${(zip.ms / 1000).toFixed(1)} s`);
  }
  const tree = await expansion();
  console.log(`expanding 10,000 entries: longest task ${tree.longest.toFixed(0)} ms, rows shown after ${tree.ms.toFixed(0)} ms`);
} finally {
  await browser.close();
  server.kill();
}
