// The page: it draws what the core returns and sends it the user's commands,
// as the explorer's windows do. Every decision (menu states, captions, the
// reports, the first view, the export's files) is the core's, in the worker.
'use strict';

// --- The core in its worker

const worker = new Worker(URL.createObjectURL(
  new Blob(['(' + ondrelWorkerMain.toString() + ')();'], { type: 'text/javascript' })));
let nextCall = 1;
const pending = new Map();
worker.onmessage = (event) => {
  const { id, result } = event.data;
  const resolve = pending.get(id);
  pending.delete(id);
  resolve(result);
};
// Calls one method of the core's Session; the answer is a plain value.
function core(method, ...args) {
  return new Promise((resolve) => {
    const id = nextCall++;
    pending.set(id, resolve);
    worker.postMessage({ id, method, args });
  });
}

const $ = (id) => document.getElementById(id);
let texts = null;  // the captions of the language in force
let selected = 0;  // the selected node's id, 0 for none
const items = new Map();  // node id -> its tree item

// --- Message boxes

const boxQueue = [];
// A message, and under it what it concerns (for errors), in the page's box.
function showBox(text, context = '') {
  boxQueue.push({ text, context });
  if (boxQueue.length === 1) nextBox();
}
function nextBox() {
  if (boxQueue.length === 0) return;
  $('messageTitle').textContent = texts ? texts.title : document.title;
  $('messageText').textContent = boxQueue[0].text;
  $('messageContext').textContent = boxQueue[0].context;
  $('messageContext').hidden = !boxQueue[0].context;
  $('messageBox').showModal();
}
$('messageBox').addEventListener('close', () => {
  boxQueue.shift();
  nextBox();
  if (boxQueue.length === 0) focusTree();
});

// An answer of the core: its error goes to the error box, as the explorer's
// top level shows it; the value is given back when there is no error.
function answer(result) {
  if (result && result.error !== undefined) {
    showBox(result.error, result.context);
    return null;
  }
  return result;
}

// --- Captions

// A caption with its accelerator: '&' marks the letter, '&&' stands for '&'.
function setCaption(element, caption) {
  element.textContent = '';
  const text = caption || '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '&' && i + 1 < text.length) {
      i++;
      if (text[i] === '&') {
        element.append('&');
      } else {
        const u = document.createElement('u');
        u.textContent = text[i];
        element.append(u);
      }
    } else {
      element.append(text[i]);
    }
  }
}

function plainCaption(caption) {
  return (caption || '').replace(/&(.)/g, '$1');
}

function applyTexts(newTexts) {
  texts = newTexts;
  for (const [id, node] of Object.entries(texts.nodes || {})) {
    const item = items.get(Number(id));
    if (item) drawNode(item, node);
  }
  document.querySelectorAll('#treeHeader span').forEach((cell, i) => { cell.textContent = texts.columns[i]; });
  $('emptyTree').textContent = texts.emptyTree;
  document.documentElement.lang = texts.language === texts.frenchTag ? 'fr' : 'en';
  for (const element of document.querySelectorAll('[data-caption]')) {
    setCaption(element, texts.main[element.dataset.caption]);
  }
  $('editQEmulExt').maxLength = texts.extensionMaxLength;
  for (const element of document.querySelectorAll('[data-extract-caption]')) {
    setCaption(element, texts.extract[element.dataset.extractCaption]);
  }
}

// --- Menus

let openMenu = null;  // {kind, anchor}

function closeMenu() {
  $('menuPopup').hidden = true;
  $('menuPopup').textContent = '';
  openMenu = null;
}

// rows: [{caption, separator, disabled, checked, shortcut, run, name}]
function showMenu(rows, x, y, kind) {
  const popup = $('menuPopup');
  popup.textContent = '';
  for (const row of rows) {
    if (row.separator) {
      const hr = document.createElement('div');
      hr.className = 'separator';
      hr.setAttribute('role', 'separator');
      popup.append(hr);
      continue;
    }
    const item = document.createElement('button');
    item.type = 'button';
    item.className = 'menu-item';
    item.setAttribute('role', row.checkable ? 'menuitemcheckbox' : 'menuitem');
    if (row.name) item.dataset.name = row.name;
    if (row.checkable) item.setAttribute('aria-checked', row.checked ? 'true' : 'false');
    const check = document.createElement('span');
    check.className = 'check';
    check.textContent = row.checked ? '✓' : '';
    const label = document.createElement('span');
    label.className = 'label';
    setCaption(label, row.caption);
    const right = document.createElement('span');
    right.className = 'shortcut';
    right.textContent = row.shortcut || '';
    item.append(check, label, right);
    item.disabled = !!row.disabled;
    item.addEventListener('click', () => {
      closeMenu();
      row.run();
    });
    popup.append(item);
  }
  popup.hidden = false;
  const width = popup.offsetWidth;
  const height = popup.offsetHeight;
  popup.style.left = Math.max(0, Math.min(x, window.innerWidth - width - 2)) + 'px';
  popup.style.top = Math.max(0, Math.min(y, window.innerHeight - height - 2)) + 'px';
  openMenu = { kind };
  const first = popup.querySelector('.menu-item:not([disabled])');
  if (first) first.focus();
}

$('menuPopup').addEventListener('keydown', (event) => {
  const buttons = [...$('menuPopup').querySelectorAll('.menu-item:not([disabled])')];
  const at = buttons.indexOf(document.activeElement);
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : -1;
    buttons[(at + step + buttons.length) % buttons.length].focus();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    closeMenu();
    focusTree();
  }
});
document.addEventListener('mousedown', (event) => {
  if (openMenu && !$('menuPopup').contains(event.target)) closeMenu();
});

const commands = {
  open: () => $('OpenDialog1').click(),
  close: () => closeContainer(),
  check: () => checkContainer(),
  info: () => showInfo(),
  view: () => viewNode(),
  options: () => showOptions(),
  extract: () => extractNode(),
  extractZip: () => extractZip(),
};

function shortcutText(letter) {
  return letter ? 'Ctrl+' + letter : '';
}

// The File menu or the tree's popup menu for the selected node, as the core
// gives it: the File menu enables its items, the popup shows those that are on.
async function showMainMenu(which, x, y) {
  const menus = await core('menus', selected);
  const rows = [];
  for (const item of menus[which]) {
    // The page cannot quit and has no folder to extract into; a module built
    // without libzip and zlib for WebAssembly has no ZIP writer.
    if (['quit', 'extractFolder'].includes(item.command)) continue;
    if (item.command === 'extractZip' && !texts.zip) continue;
    if (which === 'popup' && !item.on) continue;
    if (item.separator) {
      rows.push({ separator: true });
      continue;
    }
    rows.push({
      name: item.name,
      caption: item.caption,
      shortcut: shortcutText(item.shortcut),
      disabled: which === 'file' && (!item.on || !commands[item.command]),
      run: commands[item.command] || (() => {}),
    });
  }
  // No separator at either end once items are left out.
  while (rows.length && rows[rows.length - 1].separator) rows.pop();
  showMenu(rows, x, y, which);
}

function showLanguageMenu(x, y) {
  showMenu([
    { name: 'mnuLangFrancais', caption: texts.main.mnuLangFrancais, checkable: true,
      checked: texts.language === texts.frenchTag, run: () => switchLanguage(texts.frenchTag) },
    { name: 'mnuLangEnglish', caption: texts.main.mnuLangEnglish, checkable: true,
      checked: texts.language === texts.englishTag, run: () => switchLanguage(texts.englishTag) },
    { separator: true },
    { name: 'mnuLangQlCharset', caption: texts.main.mnuLangQlCharset, checkable: true,
      checked: texts.qlCharset, run: () => switchCharset(!texts.qlCharset) },
  ], x, y, 'lang');
}

function showAboutMenu(x, y) {
  showMenu([
    { name: 'mnuAboutProgram', caption: texts.main.mnuAboutProgram, run: () => showBox(texts.aboutProgram) },
    { name: 'mnuAboutAuthor', caption: texts.main.mnuAboutAuthor, run: () => showBox(texts.aboutAuthor) },
  ], x, y, 'about');
}

for (const button of document.querySelectorAll('#menubar .menu-title')) {
  button.addEventListener('click', () => {
    const box = button.getBoundingClientRect();
    const which = button.dataset.menu;
    if (openMenu && openMenu.kind === which) {
      closeMenu();
      return;
    }
    if (which === 'file') showMainMenu('file', box.left, box.bottom);
    if (which === 'lang') showLanguageMenu(box.left, box.bottom);
    if (which === 'about') showAboutMenu(box.left, box.bottom);
  });
}

// What the right-hand pane shows is drawn again in the new language or
// character set.
async function redrawPane() {
  if (!$('FormQuillView').hidden && viewed) {
    const content = answer(await core('redrawView', viewed.view));
    if (content) drawView(content);
    await applyViewerCaptions();
  } else if (!$('FormInfo').hidden && lastReport && items.has(lastReport.id)) {
    const report = answer(await core(lastReport.method, lastReport.id));
    if (report) showReport(report);
  }
}

async function switchLanguage(language) {
  applyTexts(answer(await core('setLanguage', language)));
  await redrawPane();
}

async function switchCharset(ql) {
  applyTexts(answer(await core('setQlCharset', ql)));
  await redrawPane();
}

// --- The tree

function focusTree() {
  const item = items.get(selected);
  if (item) {
    item.querySelector(':scope > .row').focus();
  } else {
    $('TreeView1').focus();
  }
}

function makeItem(node) {
  const item = document.createElement('div');
  item.className = 'node ' + node.kind;
  item.setAttribute('role', 'treeitem');
  item.dataset.id = node.id;
  item.dataset.kind = node.kind;
  const row = document.createElement('div');
  row.className = 'row';
  row.tabIndex = -1;
  const twisty = document.createElement('span');
  twisty.className = 'twisty';
  const icon = document.createElement('img');
  icon.className = 'icon';
  icon.alt = '';
  const caption = document.createElement('span');
  caption.className = 'caption';
  const name = document.createElement('span');
  name.className = 'name';
  name.append(twisty, icon, caption);
  row.append(name);
  for (const column of ['type', 'size', 'date']) {
    const cell = document.createElement('span');
    cell.className = 'column ' + column;
    row.append(cell);
  }
  const group = document.createElement('div');
  group.className = 'group';
  group.setAttribute('role', 'group');
  group.hidden = true;
  item.append(row, group);
  setExpandable(item, node.expandable);
  items.set(node.id, item);
  drawNode(item, node);

  row.addEventListener('click', (event) => {
    if (event.target === twisty) {
      toggle(item);
    }
    select(node.id);
  });
  item.dataset.activation = node.activation;
  if (node.activation === 'refusal') {
    item.dataset.refusalBox = node.refusalBox;
    item.dataset.refusalContext = node.refusalContext;
  }
  row.addEventListener('dblclick', () => {
    toggle(item);
    if (node.activation === 'view') viewNode();
    if (node.activation === 'refusal') showBox(node.refusalBox, node.refusalContext);
  });
  row.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    select(node.id);
    showMainMenu('popup', event.clientX, event.clientY);
  });
  return item;
}

// The node's caption, icon and columns, as the core gives them.
function drawNode(item, node) {
  const row = item.querySelector(':scope > .row');
  row.querySelector('.caption').textContent = node.caption;
  row.querySelector('.icon').src = 'icons/' + (node.refusal ? 'warning' : node.icon) + '.svg';
  const [type, size, sizeTip, date] = node.columns;
  row.querySelector('.type').textContent = type || '';
  row.querySelector('.size').textContent = size || '';
  row.querySelector('.size').title = sizeTip || '';
  row.querySelector('.date').textContent = date || '';
  if (node.refusal) {
    row.title = node.refusal;
  } else {
    row.removeAttribute('title');
  }
}

function setExpandable(item, expandable) {
  item.dataset.expandable = expandable ? 'true' : 'false';
  if (expandable) {
    item.setAttribute('aria-expanded', item.classList.contains('expanded') ? 'true' : 'false');
  } else {
    item.removeAttribute('aria-expanded');
  }
}

function select(id) {
  const old = items.get(selected);
  if (old) old.classList.remove('selected');
  selected = items.has(id) ? id : 0;
  const item = items.get(selected);
  if (item) {
    item.classList.add('selected');
    item.setAttribute('aria-selected', 'true');
    const row = item.querySelector(':scope > .row');
    row.focus();
    row.scrollIntoView({ block: 'nearest' });
  }
  for (const other of $('TreeView1').querySelectorAll('[aria-selected="true"]')) {
    if (other !== item) other.removeAttribute('aria-selected');
  }
}

// Expanding lists the node's children the first time (the core knows).
async function expand(item) {
  if (item.dataset.expandable !== 'true' || item.classList.contains('expanded')) return;
  item.classList.add('expanded');
  if (!item.dataset.listed) {
    item.dataset.listed = 'true';
    item.classList.add('busy');
    const result = await core('expand', Number(item.dataset.id));
    item.classList.remove('busy');
    const group = item.querySelector(':scope > .group');
    for (const child of result.children || []) group.append(makeItem(child));
    if (result.children && result.children.length === 0) item.classList.remove('expanded');
    setExpandable(item, result.children && result.children.length > 0);
    if (result.error) showBox(result.error, result.context);
  }
  item.querySelector(':scope > .group').hidden = !item.classList.contains('expanded');
  setExpandable(item, item.dataset.expandable === 'true');
}

function collapse(item) {
  item.classList.remove('expanded');
  item.querySelector(':scope > .group').hidden = true;
  setExpandable(item, item.dataset.expandable === 'true');
}

function toggle(item) {
  if (item.classList.contains('expanded')) {
    collapse(item);
  } else {
    expand(item);
  }
}

// The items the user sees, in order.
function visibleItems() {
  const out = [];
  const walk = (container) => {
    for (const item of container.children) {
      out.push(item);
      if (item.classList.contains('expanded')) walk(item.querySelector(':scope > .group'));
    }
  };
  walk($('TreeView1'));
  return out;
}

// The menus' shortcuts (Ctrl and a letter), the popup menu's first: each
// reaches its command whatever the selected node is, as in the explorer.
let shortcuts = new Map();
async function loadShortcuts() {
  const menus = await core('menus', 0);
  shortcuts = new Map();
  for (const item of [...menus.popup, ...menus.file]) {
    if (item.shortcut && commands[item.command] && !shortcuts.has(item.shortcut)) {
      shortcuts.set(item.shortcut, commands[item.command]);
    }
  }
}
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.length !== 1) return;
  if (document.querySelector('dialog[open]')) return;
  const command = shortcuts.get(event.key.toUpperCase());
  if (!command) return;
  event.preventDefault();
  closeMenu();
  command();
});

$('TreeView1').addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const list = visibleItems();
  const item = items.get(selected);
  const at = list.indexOf(item);
  const move = (to) => {
    if (to >= 0 && to < list.length) select(Number(list[to].dataset.id));
  };
  switch (event.key) {
    case 'ArrowDown': move(at < 0 ? 0 : at + 1); break;
    case 'ArrowUp': move(at < 0 ? 0 : at - 1); break;
    case 'Home': move(0); break;
    case 'End': move(list.length - 1); break;
    case 'ArrowRight':
      if (!item) break;
      if (item.dataset.expandable === 'true' && !item.classList.contains('expanded')) {
        expand(item);
      } else if (item.classList.contains('expanded')) {
        move(at + 1);
      }
      break;
    case 'ArrowLeft':
      if (!item) break;
      if (item.classList.contains('expanded')) {
        collapse(item);
      } else {
        const parent = item.parentElement.closest('.node');
        if (parent) select(Number(parent.dataset.id));
      }
      break;
    case 'Enter':
      if (item && item.dataset.activation === 'toggle') toggle(item);
      if (item && item.dataset.activation === 'view') viewNode();
      if (item && item.dataset.activation === 'refusal') showBox(item.dataset.refusalBox, item.dataset.refusalContext);
      break;
    case 'ContextMenu': {
      const row = item ? item.querySelector(':scope > .row').getBoundingClientRect() : $('TreeView1').getBoundingClientRect();
      showMainMenu('popup', row.left + 16, row.bottom);
      break;
    }
    default:
      return;
  }
  event.preventDefault();
});
$('TreeView1').addEventListener('contextmenu', (event) => {
  if (event.defaultPrevented) return;
  event.preventDefault();
  showMainMenu('popup', event.clientX, event.clientY);
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'F10' && event.shiftKey && document.activeElement.closest('#TreeView1')) {
    event.preventDefault();
    const item = items.get(selected);
    const row = item ? item.querySelector(':scope > .row').getBoundingClientRect() : $('TreeView1').getBoundingClientRect();
    showMainMenu('popup', row.left + 16, row.bottom);
  }
});

// --- Opening and closing containers

async function openFiles(files) {
  for (const file of files) {
    const node = answer(await core('open', file));
    if (!node) continue;
    $('TreeView1').append(makeItem(node));
    select(node.id);
  }
  $('dropHint').hidden = items.size > 0;
  $('emptyTree').hidden = items.size > 0;
}

$('OpenDialog1').addEventListener('change', async () => {
  const files = [...$('OpenDialog1').files];
  $('OpenDialog1').value = '';
  await openFiles(files);
});
$('openButton').addEventListener('click', () => $('OpenDialog1').click());
document.addEventListener('dragover', (event) => {
  if ([...event.dataTransfer.types].includes('Files')) {
    event.preventDefault();
    document.body.classList.add('dropping');
  }
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dropping');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  openFiles([...event.dataTransfer.files]);
});

async function closeContainer() {
  const id = selected;
  const result = await core('close', id);
  if (!result.closed) return;
  const item = items.get(id);
  for (const gone of [item, ...item.querySelectorAll('.node')]) items.delete(Number(gone.dataset.id));
  item.remove();
  selected = 0;
  if (result.viewerClosed) {
    viewed = null;
    showPane(null);
  }
  $('dropHint').hidden = items.size > 0;
  $('emptyTree').hidden = items.size > 0;
  if (items.size === 0) showPane(null);
}

// --- Information and check

function showPane(pane) {
  for (const id of ['FormInfo', 'FormQuillView', 'dropHint']) $(id).hidden = id !== pane;
  if (pane === null) $('dropHint').hidden = false;
}

function showReport(report) {
  $('infoCaption').textContent = report.caption;
  const memo = $('Memo1');
  memo.textContent = '';
  for (const line of report.lines) {
    const div = document.createElement('div');
    div.className = 'line';
    div.textContent = line;
    memo.append(div);
  }
  closeViewer();
  showPane('FormInfo');
}

let lastReport = null;  // the command and node of the report shown

async function runReport(method) {
  if (!selected) return;
  const id = selected;
  const report = answer(await core(method, id));
  if (!report) return;
  lastReport = { method, id };
  showReport(report);
}

const showInfo = () => runReport('info');
const checkContainer = () => runReport('check');

// --- The viewer

let viewed = null;  // the view drawn: what the core returned

async function viewNode() {
  if (!selected) return;
  const content = answer(await core('view', selected));
  if (!content) return;
  showPane('FormQuillView');
  drawView(content);
  await applyViewerCaptions();
  $('RichEdit1').focus();
}

function closeViewer() {
  if (viewed) core('closeViewer');
  viewed = null;
}

function drawView(content) {
  viewed = content;
  $('viewerCaption').textContent = content.caption;
  const view = $('RichEdit1');
  view.textContent = '';
  view.dataset.view = content.view;
  if (content.view === 'text') {
    view.textContent = content.text;
  } else if (content.view === 'hex') {
    for (const line of content.lines) {
      const div = document.createElement('div');
      div.className = 'hexline';
      div.textContent = line;
      view.append(div);
    }
    if (content.tail) {
      const tail = document.createElement('div');
      tail.className = 'tail';
      tail.textContent = content.tail;
      view.append(tail);
    }
  } else {
    for (const run of content.runs) {
      const span = document.createElement('span');
      span.className = 'run';
      if (run.bold) span.classList.add('bold');
      if (run.italic) span.classList.add('italic');
      if (run.underline) span.classList.add('underline');
      if (run.strikeout) span.classList.add('strikeout');
      if (run.endsParagraph) span.dataset.endsParagraph = 'true';
      span.textContent = run.text;
      view.append(span);
      if (run.endsParagraph) view.append('\n');
    }
  }
  // The hex view's "truncated", or the notice of a view cut at its limit.
  if (content.tail && content.view !== 'hex') {
    const tail = document.createElement('div');
    tail.className = 'tail';
    tail.textContent = content.tail;
    view.append(tail);
  }
  view.scrollTop = 0;
}

let viewerCaptions = {};
async function applyViewerCaptions() {
  viewerCaptions = answer(await core('viewerCaptions')) || viewerCaptions;
  setCaption($('viewerMenuFile'), viewerCaptions.menuFile);
  setCaption($('viewerMenuInfo'), viewerCaptions.menuInfo);
  setCaption($('viewerMenuOptions'), viewerCaptions.menuOptions);
}

async function viewAs(kind) {
  const content = answer(await core('viewAs', kind));
  if (!content) return;
  drawView(content);
  if (content.warning) showBox(content.warning);
}

function viewerMenuRows(menu) {
  const c = viewerCaptions;
  if (menu === 'menuFile') {
    return [
      { name: 'mnuSave', caption: c.mnuSave, run: () => download(core('extractViewed'), c.mnuSave) },
      ...(viewed.isQuill ? [{ name: 'mnuSaveHtml', caption: c.mnuSaveHtml,
        run: () => download(core('quillPage'), c.mnuSaveHtml) }] : []),
      { name: 'mnuExtractOptions', caption: c.mnuExtractOptions, run: showOptions },
      { name: 'mnuClose', caption: c.mnuClose, run: () => { closeViewer(); showPane(null); $('dropHint').hidden = true; focusTree(); } },
    ];
  }
  if (menu === 'menuInfo') {
    return viewed.info.map((line) => ({ caption: line.replace(/&/g, '&&'), run: () => {}, info: true }));
  }
  const view = $('RichEdit1');
  return [
    { name: 'mnuWordWrap', caption: c.mnuWordWrap, checkable: true, checked: view.classList.contains('wrap'),
      run: () => view.classList.toggle('wrap') },
    { separator: true },
    { name: 'mnuViewAsText', caption: c.mnuViewAsText, run: () => viewAs('text') },
    ...(viewed.isQuill ? [{ name: 'mnuViewAsQuill', caption: c.mnuViewAsQuill, run: () => viewAs('quill') }] : []),
    { name: 'mnuViewAsHex', caption: c.mnuViewAsHex, run: () => viewAs('hex') },
  ];
}

for (const button of document.querySelectorAll('.viewer-menus .menu-title')) {
  button.addEventListener('click', async () => {
    const menu = button.dataset.viewerMenu;
    if (openMenu && openMenu.kind === menu) {
      closeMenu();
      return;
    }
    await applyViewerCaptions();
    const box = button.getBoundingClientRect();
    const rows = viewerMenuRows(menu);
    showMenu(rows, box.left, box.bottom, menu);
    // The Info menu's lines: a tab parts the label from its right-aligned value.
    if (menu === 'menuInfo') {
      const buttons = $('menuPopup').querySelectorAll('.menu-item');
      rows.forEach((row, i) => {
        const [left, right] = row.caption.replace(/&&/g, '&').split('\t');
        buttons[i].querySelector('.label').textContent = left;
        buttons[i].querySelector('.shortcut').textContent = right || '';
        buttons[i].classList.add('info');
      });
    }
  });
}
$('RichEdit1').addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    closeViewer();
    showPane(null);
    $('dropHint').hidden = true;
    focusTree();
  }
});

// --- Extraction

async function extractNode() {
  if (!selected) return;
  const item = items.get(selected);
  const title = texts.main.mnuExtractFile;
  await download(core('extract', selected), plainCaption(title) + ': ' + item.querySelector('.caption').textContent);
}

// The node as one ZIP archive, with the summary the explorer shows after it.
async function extractZip() {
  if (!selected) return;
  const item = items.get(selected);
  const title = texts.main.mnuExtractZip;
  await download(core('extractZip', selected), plainCaption(title) + ': ' + item.querySelector('.caption').textContent);
}

// The files of an export, offered for download one link each, and the
// summary lines of an archive.
let downloadUrls = [];
async function download(call, title) {
  const result = answer(await call);
  if (!result) return;
  const summary = $('downloadSummary');
  summary.textContent = (result.summary || []).join('\n');
  summary.hidden = !result.summary;
  const list = $('downloadList');
  list.textContent = '';
  for (const file of result.files) {
    const url = URL.createObjectURL(new Blob([file.bytes], { type: 'application/octet-stream' }));
    downloadUrls.push(url);
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name;
    a.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = file.bytes.length + ' ' + texts.bytes;
    li.append(a, ' ', size);
    list.append(li);
  }
  $('downloadsTitle').textContent = plainCaption(title);
  $('downloads').showModal();
  const first = list.querySelector('a');
  if (first) first.focus();
}
$('downloads').addEventListener('close', () => {
  for (const url of downloadUrls) URL.revokeObjectURL(url);
  downloadUrls = [];
  focusTree();
});

// --- The extraction options dialog

function drawOptions(options) {
  for (const radio of document.querySelectorAll('#panelOutputFiles input')) {
    radio.checked = Number(radio.value) === options.tag;
  }
  $('panelQEmulatorSpecific').hidden = !options.qemulPanelVisible;
  if ($('editQEmulExt').value !== options.extension) $('editQEmulExt').value = options.extension;
}

async function showOptions() {
  const options = answer(await core('showOptions'));
  if (!options) return;
  drawOptions(options);
  $('formExtract').showModal();
}

for (const radio of document.querySelectorAll('#panelOutputFiles input')) {
  radio.addEventListener('change', async () => {
    const options = answer(await core('chooseOption', Number(radio.value)));
    if (options) drawOptions(options);
  });
}
// Keys the box refuses never reach it, as the options dialog's key filter does.
$('editQEmulExt').addEventListener('beforeinput', (event) => {
  if (event.data && [...event.data].some((c) => texts.refusedExtensionKeys.includes(c))) event.preventDefault();
});
$('editQEmulExt').addEventListener('input', async () => {
  const box = $('editQEmulExt');
  const sent = box.value;
  const options = answer(await core('setExtension', sent));
  // An answer to an earlier edit leaves the text the user has typed since.
  if (options && box.value === sent) drawOptions(options);
});
$('btnOK').addEventListener('click', async () => {
  const options = await core('acceptOptions');
  if (options.accepted) {
    $('formExtract').close();
  } else {
    showBox(options.refusal);
  }
});
$('btnCancel').addEventListener('click', async () => {
  drawOptions(await core('cancelOptions'));
  $('formExtract').close();
});
$('formExtract').addEventListener('cancel', async (event) => {
  event.preventDefault();
  $('btnCancel').click();
});
$('formExtract').addEventListener('close', () => focusTree());

// --- Start

(async () => {
  applyTexts(await core('texts'));
  await loadShortcuts();
  document.body.dataset.ready = 'true';
})();
