// The web page's benchmark: the time from choosing a container in the file
// input to its root directory shown in the tree, and the page's memory once
// it is shown (the page's and the worker's JavaScript heaps and the core's
// WebAssembly memory), for each container given:
//   node bench.mjs REPEATS IMAGE...
// Prints one line per container: its size, the median time and the memory.
import fs from 'node:fs';
import path from 'node:path';
import { expandNode, launchChromium, openContainer, startServer } from './driver.mjs';

const [repeats, ...images] = process.argv.slice(2);
const browser = await launchChromium();
const { server, origin } = await startServer();

async function once(image) {
  const page = await browser.newPage();
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-ready]');
  const start = performance.now();
  await openContainer(page, image);
  await expandNode(page, path.basename(image));
  await page.waitForFunction(() => rows.length > 1 && document.querySelectorAll('#treeRows > .node').length > 1);
  const ms = performance.now() - start;

  // Memory once garbage is collected, in the page and in its worker.
  const cdp = await page.createCDPSession();
  await cdp.send('HeapProfiler.collectGarbage');
  const pageHeap = (await cdp.send('Runtime.getHeapUsage')).usedSize;
  const [worker] = page.workers();
  const workerCdp = worker.client;
  await workerCdp.send('HeapProfiler.enable');
  await workerCdp.send('HeapProfiler.collectGarbage');
  const workerHeap = (await workerCdp.send('Runtime.getHeapUsage')).usedSize;
  const wasm = await page.evaluate(() => core('memory'));
  await page.close();
  return { ms, bytes: pageHeap + workerHeap + wasm.heap };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

try {
  const rows = [];
  for (const image of images) {
    const runs = [];
    for (let i = 0; i < Number(repeats); i++) runs.push(await once(image));
    rows.push({
      image,
      mb: fs.statSync(image).size / 1048576,
      ms: median(runs.map((r) => r.ms)),
      memory: median(runs.map((r) => r.bytes)) / 1048576,
    });
  }
  console.log(`${'container'.padEnd(34)} ${'MB'.padStart(8)} ${'ms'.padStart(8)} ${'memory MB'.padStart(10)}`);
  for (const r of rows) {
    console.log(`${path.basename(r.image).padEnd(34)} ${r.mb.toFixed(1).padStart(8)} ${r.ms.toFixed(1).padStart(8)} ${r.memory.toFixed(1).padStart(10)}`);
  }
  if (rows.length >= 2) {
    const [small, big] = [rows[0], rows[rows.length - 1]];
    const ratio = big.memory / small.memory;
    console.log(`memory, largest / smallest ${ratio.toFixed(2)} (target 2: ${ratio <= 2 ? 'met' : 'missed'});` +
      ` time ${(big.ms / small.ms).toFixed(2)} ×`);
  }
} finally {
  await browser.close();
  server.kill();
}
