// The page: it draws what the core returns and sends it the user's commands,
// as the explorer's windows do. Every decision (menu states, captions, the
// reports, the first view, the export's files) is the core's, in the worker.
'use strict';

// --- The core in its worker

const workerUrl = URL.createObjectURL(
  new Blob(['(' + ondrelWorkerMain.toString() + ')();'], { type: 'text/javascript' }));
const worker = new Worker(workerUrl);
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
let pageTexts = {};  // the page's own texts, in that language
let selected = 0;  // the selected node's id, 0 for none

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

async function applyTexts(newTexts) {
  texts = newTexts;
  pageTexts = await core('pageTexts');
  for (const [id, node] of Object.entries(texts.nodes || {})) {
    const entry = tree.get(Number(id));
    if (entry) entry.node = node;
  }
  sortVersion++;
  drawHeader();
  rebuildRows();
  $('emptyTree').textContent = texts.emptyTree;
  for (const element of document.querySelectorAll('[data-page-text]')) {
    element.textContent = pageTexts[element.dataset.pageText];
  }
  for (const element of document.querySelectorAll('[data-page-label]')) {
    element.setAttribute('aria-label', pageTexts[element.dataset.pageLabel]);
  }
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
  extractFolder: () => extractFolder(),
};

function shortcutText(letter) {
  return letter ? 'Ctrl+' + letter : '';
}

// The File menu or the tree's popup menu for the selected node, as the core
// gives it: the File menu enables its items, the popup shows those that are on.
async function showMainMenu(which, x, y) {
  const menus = await core('menus', selected);
  optionsTag = (await core('currentOptions')).tag;
  const rows = [];
  for (const item of menus[which]) {
    // The page cannot quit; it extracts a folder where the browser lets it
    // choose one (else the tree goes into a ZIP, the item after it); a
    // module built without libzip and zlib for WebAssembly has no ZIP writer.
    if (item.command === 'quit') continue;
    if (item.command === 'extractZip' && !texts.zip) continue;
    if (which === 'popup' && !item.on) continue;
    if (item.separator) {
      rows.push({ separator: true });
      continue;
    }
    const disabled = which === 'file' && (!item.on || !commands[item.command]);
    if (item.command !== 'extractFolder' || window.showDirectoryPicker) {
      rows.push({
        name: item.name,
        caption: item.caption,
        shortcut: shortcutText(item.shortcut),
        disabled,
        run: commands[item.command] || (() => {}),
      });
    }
    if (item.command === 'extractFolder') {
      rows.push({ name: 'mnuTreeZip', caption: treeZipCaption(), disabled, run: extractTreeZip });
    }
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
    { name: 'mnuAboutPage', caption: pageTexts.aboutPage,
      run: () => showBox(pageTexts.aboutPageTitle + '\n\n' + pageTexts.aboutPageList.split('\n').map((l) => '• ' + l).join('\n')) },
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
  } else if (!$('FormInfo').hidden && lastReport && tree.has(lastReport.id)) {
    const report = answer(await core(lastReport.method, lastReport.id));
    if (report) showReport(report);
  }
}

// The language and the character set are remembered between visits (and
// nothing else is stored).
function remember(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage refused (a private window): the choice lasts for the visit.
  }
}
function remembered(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

async function switchLanguage(language) {
  remember('ondrel-language', String(language));
  await applyTexts(answer(await core('setLanguage', language)));
  await redrawPane();
}

async function switchCharset(ql) {
  remember('ondrel-charset', ql ? 'ql' : 'windows-1252');
  await applyTexts(answer(await core('setQlCharset', ql)));
  await redrawPane();
}

// --- The tree
//
// A virtual list: the page keeps every listed node in `tree` and draws only
// the rows in sight (and the selected one), so a directory of 10,000
// entries costs what the screen shows, and a key press finds its row by its
// index in `rows`, whatever the tree's size.

const kRowHeight = 22;  // px, every row alike
const tree = new Map();  // node id -> {node, parent, depth, children (ids, in slot order) | null, expanded, busy}
let roots = [];  // the containers' ids, in the order opened
let rows = [];  // the ids of the rows the user sees, in order
let rowOf = new Map();  // id -> its index in rows
let sorting = { column: -1, descending: false };
let sortVersion = 0;  // bumped when the sorting changes: each node's sorted children are kept for one
const drawn = new Map();  // id -> the row element drawn for it

function focusTree() {
  const element = drawn.get(selected);
  if (element) {
    element.focus({ preventScroll: true });
  } else {
    $('TreeView1').focus();
  }
}

function addNode(node, parent) {
  const entry = { node, parent, depth: parent ? tree.get(parent).depth + 1 : 0, children: null, expanded: false, busy: false };
  tree.set(node.id, entry);
  return entry;
}

function isFolder(entry) {
  return entry.node.kind !== 'file';
}

// What a column sorts by: Size and Date by their numbers (the exact size,
// the date's text, which sorts as its time does); Name and Type by text.
function sortKey(entry, column) {
  const [type, , sizeTip, date] = entry.node.columns;
  if (column === 2) return sizeTip ? Number(sizeTip.replace(/\D/g, '')) : -1;
  if (column === 3) return date || '';
  if (column === 1) return (type || '').toLowerCase();
  return entry.node.caption;
}
const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

// A node's children in the order shown: slot order, or by the sorting's
// column (names without regard to case, folders first either way), equal
// keys in slot order.
function shownChildren(entry) {
  if (sorting.column < 0 || !entry.children) return entry.children || [];
  if (entry.sortedFor === sortVersion) return entry.sorted;
  const column = sorting.column;
  const sign = sorting.descending ? -1 : 1;
  const keyed = entry.children.map((id, slot) => {
    const child = tree.get(id);
    return { id, slot, folder: isFolder(child), key: sortKey(child, column) };
  });
  keyed.sort((x, y) => {
    if (column === 0 && x.folder !== y.folder) return x.folder ? -1 : 1;
    let order;
    if (typeof x.key === 'number') {
      order = x.key - y.key;
    } else if (column === 0) {
      order = collator.compare(x.key, y.key);
    } else {
      order = x.key < y.key ? -1 : x.key > y.key ? 1 : 0;
    }
    return order !== 0 ? sign * order : x.slot - y.slot;
  });
  entry.sorted = keyed.map((k) => k.id);
  entry.sortedFor = sortVersion;
  return entry.sorted;
}

// The rows again, after an expansion, a collapse or a new sorting.
function rebuildRows() {
  const out = [];
  const walk = (ids) => {
    for (const id of ids) {
      out.push(id);
      const entry = tree.get(id);
      if (entry.expanded) walk(shownChildren(entry));
    }
  };
  walk(roots);
  rows = out;
  rowOf = new Map();
  rows.forEach((id, i) => rowOf.set(id, i));
  $('treeRows').style.height = rows.length * kRowHeight + 'px';
  drawRows();
}

// How far a row is indented: 19 px a level for six levels, then 8 px more
// a level, so a deep tree keeps showing its depth in a narrow window.
function indent(depth) {
  return Math.min(depth, 6) * 19 + Math.max(depth - 6, 0) * 8;
}

function makeRow(id) {
  const element = document.createElement('div');
  element.setAttribute('role', 'treeitem');
  element.tabIndex = -1;
  element.dataset.id = id;
  const row = document.createElement('div');
  row.className = 'row';
  const name = document.createElement('span');
  name.className = 'name';
  const twisty = document.createElement('span');
  twisty.className = 'twisty';
  twisty.setAttribute('aria-hidden', 'true');
  const icon = document.createElement('img');
  icon.className = 'icon';
  icon.alt = '';
  const caption = document.createElement('span');
  caption.className = 'caption';
  name.append(twisty, icon, caption);
  row.append(name);
  for (const column of ['type', 'size', 'date']) {
    const cell = document.createElement('span');
    cell.className = 'column ' + column;
    row.append(cell);
  }
  element.append(row);
  return element;
}

// A row drawn as its node stands: caption, icon, columns, and what a
// reader of the screen hears (the caption alone, and the row's place).
function drawRow(element, id) {
  const entry = tree.get(id);
  const node = entry.node;
  element.className = 'node ' + node.kind + (entry.expanded ? ' expanded' : '') + (entry.busy ? ' busy' : '') +
    (id === selected ? ' selected' : '');
  element.dataset.kind = node.kind;
  element.dataset.expandable = node.expandable ? 'true' : 'false';
  element.dataset.activation = node.activation;
  if (entry.children) element.dataset.listed = 'true';
  element.style.top = rowOf.get(id) * kRowHeight + 'px';
  element.setAttribute('aria-label', node.caption);
  element.setAttribute('aria-level', entry.depth + 1);
  const siblings = entry.parent ? tree.get(entry.parent).children : roots;
  element.setAttribute('aria-setsize', siblings.length);
  element.setAttribute('aria-posinset', (entry.parent ? shownChildren(tree.get(entry.parent)) : roots).indexOf(id) + 1);
  if (node.expandable) {
    element.setAttribute('aria-expanded', entry.expanded ? 'true' : 'false');
  } else {
    element.removeAttribute('aria-expanded');
  }
  element.setAttribute('aria-selected', id === selected ? 'true' : 'false');
  element.tabIndex = id === selected ? 0 : -1;
  const row = element.firstChild;
  row.querySelector('.name').style.paddingLeft = indent(entry.depth) + 'px';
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

// Draws the rows in sight, a few more on either side, and the selected one
// (which keeps the focus while it is scrolled away).
function drawRows() {
  const view = $('TreeView1');
  const first = Math.max(0, Math.floor(view.scrollTop / kRowHeight) - 10);
  const last = Math.min(rows.length, Math.ceil((view.scrollTop + view.clientHeight) / kRowHeight) + 10);
  const wanted = new Set(rows.slice(first, last));
  if (rowOf.has(selected)) wanted.add(selected);
  const hadFocus = view.contains(document.activeElement) && document.activeElement !== view;
  for (const [id, element] of drawn) {
    if (!wanted.has(id)) {
      element.remove();
      drawn.delete(id);
    }
  }
  const holder = $('treeRows');
  for (const id of wanted) {
    let element = drawn.get(id);
    if (!element) {
      element = makeRow(id);
      drawn.set(id, element);
      holder.append(element);
    }
    drawRow(element, id);
  }
  if (hadFocus && !view.contains(document.activeElement)) focusTree();
}
$('TreeView1').addEventListener('scroll', () => drawRows(), { passive: true });
new ResizeObserver(() => drawRows()).observe($('TreeView1'));

// The row of a node scrolled into sight.
function reveal(id) {
  const at = rowOf.get(id);
  if (at === undefined) return;
  const view = $('TreeView1');
  const top = at * kRowHeight;
  if (top < view.scrollTop) view.scrollTop = top;
  else if (top + kRowHeight > view.scrollTop + view.clientHeight) view.scrollTop = top + kRowHeight - view.clientHeight;
}

function select(id) {
  const old = selected;
  selected = tree.has(id) ? id : 0;
  reveal(selected);
  drawRows();
  if (drawn.has(old)) drawRow(drawn.get(old), old);
  if (selected) {
    drawRow(drawn.get(selected), selected);
    drawn.get(selected).focus({ preventScroll: true });
  }
}

// Lists a node's children the first time (the core knows how), without
// drawing them.
async function list(entry) {
  if (entry.children || !entry.node.expandable) return null;
  entry.busy = true;
  if (drawn.has(entry.node.id)) drawRow(drawn.get(entry.node.id), entry.node.id);
  const result = await core('expand', entry.node.id);
  entry.busy = false;
  if (!tree.has(entry.node.id)) return null;  // closed meanwhile
  entry.children = [];
  for (const child of result.children || []) entry.children.push(addNode(child, entry.node.id).node.id);
  if (entry.children.length === 0) entry.node.expandable = false;
  return result;
}

async function expand(id) {
  const entry = tree.get(id);
  if (!entry || !entry.node.expandable || entry.expanded) return;
  const result = await list(entry);
  if (!tree.has(id)) return;
  entry.expanded = entry.children.length > 0;
  rebuildRows();
  if (result && result.error) showBox(result.error, result.context);
}

// A collapse that hides the selected node selects the node collapsed, as
// the explorer's tree does.
function collapse(id) {
  const entry = tree.get(id);
  if (!entry || !entry.expanded) return;
  entry.expanded = false;
  let hidden = false;
  for (let at = tree.get(selected) && tree.get(selected).parent; at; at = tree.get(at).parent) {
    if (at === id) hidden = true;
  }
  rebuildRows();
  if (hidden) select(id);
}

function toggle(id) {
  if (tree.get(id).expanded) collapse(id);
  else expand(id);
}

// `*`: everything below the node listed and expanded, with a busy cursor
// while it runs; the rows are drawn once at the end.
async function expandAll(id) {
  document.body.classList.add('busy');
  try {
    const pending = [id];
    while (pending.length) {
      const entry = tree.get(pending.shift());
      if (!entry || !entry.node.expandable) continue;
      const result = await list(entry);
      if (result && result.error) showBox(result.error, result.context);
      entry.expanded = entry.children.length > 0;
      for (const child of entry.children) {
        if (tree.get(child).node.expandable) pending.push(child);
      }
    }
  } finally {
    document.body.classList.remove('busy');
    rebuildRows();
  }
}

function activate(id) {
  const node = tree.get(id).node;
  if (node.activation === 'toggle') toggle(id);
  if (node.activation === 'view') viewNode();
  if (node.activation === 'refusal') showBox(node.refusalBox, node.refusalContext);
}

function rowIdOf(target) {
  const element = target.closest && target.closest('#treeRows > .node');
  return element ? Number(element.dataset.id) : 0;
}
$('TreeView1').addEventListener('click', (event) => {
  const id = rowIdOf(event.target);
  if (!id) return;
  if (event.target.classList.contains('twisty')) toggle(id);
  select(id);
});
$('TreeView1').addEventListener('dblclick', (event) => {
  const id = rowIdOf(event.target);
  if (!id) return;
  const node = tree.get(id).node;
  if (node.activation === 'view' || node.activation === 'refusal') activate(id);
  else toggle(id);
});
$('TreeView1').addEventListener('contextmenu', (event) => {
  event.preventDefault();
  const id = rowIdOf(event.target);
  if (id) select(id);
  showMainMenu('popup', event.clientX, event.clientY);
});

// The column headers sort, by the explorer's rule: ascending, descending,
// then back to slot order.
function drawHeader() {
  document.querySelectorAll('#treeHeader button').forEach((button, i) => {
    button.textContent = texts.columns[i];
    const sorted = sorting.column === i;
    button.setAttribute('aria-sort', sorted ? (sorting.descending ? 'descending' : 'ascending') : 'none');
    button.dataset.sort = sorted ? (sorting.descending ? 'down' : 'up') : '';
  });
}
for (const button of document.querySelectorAll('#treeHeader button')) {
  button.addEventListener('click', async () => {
    sorting = await core('nextTreeSort', sorting.column, sorting.descending, Number(button.dataset.column));
    sortVersion++;
    drawHeader();
    rebuildRows();
    reveal(selected);
    drawRows();
  });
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

// Alt and a menu's underlined letter opens that menu: the viewer's while
// the focus is in the viewer, else the menu bar's.
document.addEventListener('keydown', (event) => {
  if (!event.altKey || event.ctrlKey || event.metaKey || event.key.length !== 1) return;
  if (document.querySelector('dialog[open]')) return;
  const inViewer = document.activeElement && document.activeElement.closest('#FormQuillView');
  const bar = inViewer ? '.viewer-menus' : '#menubar';
  const letter = event.key.toLowerCase();
  const button = [...document.querySelectorAll(bar + ' .menu-title')]
    .find((b) => b.querySelector('u') && b.querySelector('u').textContent.toLowerCase() === letter);
  if (!button) return;
  event.preventDefault();
  closeMenu();
  button.click();
});

// Type-ahead: letters typed within a second pick the next row whose
// caption starts with them.
let typed = '';
let typedAt = 0;
function typeAhead(key) {
  const now = Date.now();
  typed = now - typedAt > 1000 ? key : typed + key;
  typedAt = now;
  const at = rowOf.has(selected) ? rowOf.get(selected) : -1;
  const prefix = typed.toLowerCase();
  const repeat = [...prefix].every((c) => c === prefix[0]);
  // One letter again and again steps through the rows starting with it.
  const wanted = repeat ? prefix[0] : prefix;
  const from = repeat || typed.length === 1 ? at + 1 : Math.max(at, 0);
  for (let n = 0; n < rows.length; n++) {
    const id = rows[(from + n) % rows.length];
    if (tree.get(id).node.caption.toLowerCase().startsWith(wanted)) {
      select(id);
      return;
    }
  }
}

$('TreeView1').addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const at = rowOf.has(selected) ? rowOf.get(selected) : -1;
  const entry = tree.get(selected);
  const page = Math.max(1, Math.floor($('TreeView1').clientHeight / kRowHeight) - 1);
  const move = (to) => {
    if (rows.length) select(rows[Math.max(0, Math.min(rows.length - 1, to))]);
  };
  switch (event.key) {
    case 'ArrowDown': move(at < 0 ? 0 : at + 1); break;
    case 'ArrowUp': move(at < 0 ? 0 : at - 1); break;
    case 'PageDown': move(at < 0 ? 0 : at + page); break;
    case 'PageUp': move(at < 0 ? 0 : at - page); break;
    case 'Home': move(0); break;
    case 'End': move(rows.length - 1); break;
    case 'ArrowRight':
      if (!entry) break;
      if (entry.node.expandable && !entry.expanded) expand(selected);
      else if (entry.expanded) move(at + 1);
      break;
    case 'ArrowLeft':
      if (!entry) break;
      if (entry.expanded) collapse(selected);
      else if (entry.parent) select(entry.parent);
      break;
    case '*':
      if (entry) expandAll(selected);
      break;
    case 'Enter':
      if (entry) activate(selected);
      break;
    case 'ContextMenu': {
      const box = drawn.has(selected) ? drawn.get(selected).getBoundingClientRect() : $('TreeView1').getBoundingClientRect();
      showMainMenu('popup', box.left + 16, box.bottom);
      break;
    }
    default:
      if (event.key.length === 1 && event.key !== ' ') {
        typeAhead(event.key);
        break;
      }
      return;
  }
  event.preventDefault();
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'F10' && event.shiftKey && document.activeElement.closest('#TreeView1')) {
    event.preventDefault();
    const box = drawn.has(selected) ? drawn.get(selected).getBoundingClientRect() : $('TreeView1').getBoundingClientRect();
    showMainMenu('popup', box.left + 16, box.bottom);
  }
});

// The splitter between the tree and the panel.
$('splitter').addEventListener('pointerdown', (event) => {
  const splitter = $('splitter');
  splitter.setPointerCapture(event.pointerId);
  const left = $('client').getBoundingClientRect().left;
  const drag = (e) => {
    const width = Math.max(200, Math.min(e.clientX - left, $('client').clientWidth - 160));
    $('treePane').style.width = width + 'px';
  };
  splitter.addEventListener('pointermove', drag);
  splitter.addEventListener('pointerup', () => splitter.removeEventListener('pointermove', drag), { once: true });
});

// For the tests and the benchmark: the node at a path of captions (from a
// container down), and the captions of the listed tree below the first
// container, as paths.
function nodeAt(names) {
  let level = roots;
  let id = 0;
  for (const name of names) {
    id = level.find((child) => tree.get(child).node.caption === name) || 0;
    if (!id) return 0;
    level = tree.get(id).children || [];
  }
  return id;
}
function listedPaths() {
  const out = [];
  const walk = (ids, prefix) => {
    for (const id of ids) {
      const entry = tree.get(id);
      out.push(prefix + entry.node.caption);
      if (entry.children) walk(entry.children, prefix + entry.node.caption + '/');
    }
  };
  if (roots.length) walk(tree.get(roots[0]).children || [], '');
  return out;
}

// --- Opening and closing containers

const openedFiles = new Map();  // a container's id -> the File it was opened from

function updateHints() {
  $('dropHint').hidden = roots.length > 0;
  $('emptyTree').hidden = roots.length > 0;
}

async function openFiles(files) {
  for (const file of files) {
    const node = answer(await core('open', file));
    if (!node) continue;
    addNode(node, 0);
    roots.push(node.id);
    openedFiles.set(node.id, file);
    rebuildRows();
    select(node.id);
  }
  updateHints();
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
  const forget = (gone) => {
    for (const child of tree.get(gone).children || []) forget(child);
    tree.delete(gone);
  };
  forget(id);
  roots = roots.filter((root) => root !== id);
  openedFiles.delete(id);
  selected = 0;
  rebuildRows();
  if (result.viewerClosed) {
    viewed = null;
    showPane(null);
  }
  updateHints();
  if (roots.length === 0) showPane(null);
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

let viewedNode = 0;  // the node of the file in the viewer

async function viewNode() {
  if (!selected) return;
  const id = selected;
  const content = answer(await core('view', id));
  if (!content) return;
  viewedNode = id;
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
      { name: 'mnuSave', caption: c.mnuSave, run: () => extractFile(viewedNode, plainCaption(c.mnuSave)) },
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

function captionOfSelected() {
  return tree.has(selected) ? tree.get(selected).node.caption : '';
}

// Extract file: the file in the style of the options, in the export
// worker like every download of several files.
async function extractFile(id, title) {
  const result = await runExport(title, noSink, (worker, node) => worker.call('extract', node), id);
  if (result) showDownloads(title, result.files, result.summary);
}
async function extractNode() {
  if (!selected || tree.get(selected).node.kind !== 'file') return;
  await extractFile(selected, plainCaption(texts.main.mnuExtractFile) + ': ' + captionOfSelected());
}

// The files of an export, offered for download one link each, and the
// summary lines of an archive or a tree.
let downloadUrls = [];
function showDownloads(title, files, summary) {
  const box = $('downloadSummary');
  box.textContent = (summary || []).join('\n');
  box.hidden = !summary;
  const links = $('downloadList');
  links.textContent = '';
  for (const file of files) {
    const blob = file.blob || new Blob([file.bytes], { type: 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    downloadUrls.push(url);
    const li = document.createElement('li');
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name;
    a.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = blob.size + ' ' + texts.bytes;
    li.append(a, ' ', size);
    links.append(li);
  }
  links.hidden = files.length === 0;
  $('downloadsTitle').textContent = plainCaption(title);
  $('downloads').showModal();
  const first = links.querySelector('a');
  if (first) first.focus();
}
async function download(call, title) {
  const result = answer(await call);
  if (result) showDownloads(title, result.files, result.summary);
}
$('downloads').addEventListener('close', () => {
  for (const url of downloadUrls) URL.revokeObjectURL(url);
  downloadUrls = [];
  focusTree();
});

// Where an export's bytes go. An archive arrives as pieces at their
// offsets: into a file chosen with the save picker, written as they come
// (FileSink), or, without the picker, into a Blob made of parts (BlobSink),
// so that no more than a piece is held at once besides the parts.
class FileSink {
  constructor(handle) {
    this.handle = handle;
    this.chain = handle.createWritable().then((writable) => { this.writable = writable; });
  }
  queue(step) {
    this.chain = this.chain.then(step);
    this.chain.catch(() => {});
    return this.chain;
  }
  begin() { return this.queue(() => this.writable.truncate(0)); }
  write(position, bytes) {
    return this.queue(async () => {
      await this.writable.write({ type: 'write', position, data: bytes });
    });
  }
  async end() {
    await this.queue(() => this.writable.close());
    return null;
  }
  abort() { this.queue(() => this.writable.abort()).catch(() => {}); }
}

class BlobSink {
  constructor() { this.begin(); }
  begin() {
    this.parts = [];  // {start, blob}, in order, touching
    this.size = 0;
  }
  write(position, bytes) {
    const blob = new Blob([bytes]);
    const end = position + bytes.length;
    if (position === this.size) {
      this.parts.push({ start: position, blob });
    } else {
      // Bytes written again (a header once its sizes are known): the parts
      // they cover are cut around them.
      const out = [];
      let placed = false;
      for (const part of this.parts) {
        const partEnd = part.start + part.blob.size;
        if (partEnd <= position || part.start >= end) {
          if (!placed && part.start >= end) {
            out.push({ start: position, blob });
            placed = true;
          }
          out.push(part);
          continue;
        }
        if (part.start < position) out.push({ start: part.start, blob: part.blob.slice(0, position - part.start) });
        if (!placed) {
          out.push({ start: position, blob });
          placed = true;
        }
        if (partEnd > end) out.push({ start: end, blob: part.blob.slice(end - part.start) });
      }
      if (!placed) out.push({ start: position, blob });
      this.parts = out;
    }
    this.size = Math.max(this.size, end);
  }
  end() { return new Blob(this.parts.map((p) => p.blob), { type: 'application/zip' }); }
  abort() { this.parts = []; }
}

// A tree's files into a folder chosen with the directory picker, each
// written as it arrives.
class FolderSink {
  constructor(handle) {
    this.root = handle;
    this.chain = Promise.resolve();
  }
  async folder(path) {
    let dir = this.root;
    for (const name of path.split('/').filter(Boolean)) dir = await dir.getDirectoryHandle(name, { create: true });
    return dir;
  }
  queue(step) {
    this.chain = this.chain.then(step);
    this.chain.catch(() => {});
    return this.chain;
  }
  addFolder(path) { return this.queue(() => this.folder(path)); }
  addFile(path, bytes) {
    return this.queue(async () => {
      const at = path.lastIndexOf('/');
      const dir = await this.folder(path.slice(0, at + 1));
      const writable = await (await dir.getFileHandle(path.slice(at + 1), { create: true })).createWritable();
      await writable.write(bytes);
      await writable.close();
    });
  }
  async end() {
    await this.chain;
    return null;
  }
  abort() {}
}

// A tree's files as a ZIP archive of plain entries (stored, names in
// UTF-8), written to an archive sink as they arrive: the files the folder
// would hold, qlay.dir and the Q-emuLator files among them.
class TreeZip {
  constructor(sink) {
    this.sink = sink;
    this.at = 0;
    this.central = [];
    const now = new Date();
    this.time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    this.date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
  }
  header(signature, name, bytes, crc, central) {
    const size = central ? 46 : 30;
    const out = new Uint8Array(size + name.length);
    const v = new DataView(out.buffer);
    v.setUint32(0, signature, true);
    let p = 4;
    if (central) {
      v.setUint16(p, 20, true);
      p += 2;
    }
    v.setUint16(p, 20, true);  // the version needed
    v.setUint16(p + 2, 0x0800, true);  // names in UTF-8
    v.setUint16(p + 4, 0, true);  // stored
    v.setUint16(p + 6, this.time, true);
    v.setUint16(p + 8, this.date, true);
    v.setUint32(p + 10, crc, true);
    v.setUint32(p + 14, bytes, true);
    v.setUint32(p + 18, bytes, true);
    v.setUint16(p + 22, name.length, true);
    if (central) {
      v.setUint32(38, central.folder ? 0x10 : 0, true);
      v.setUint32(42, central.offset, true);
    }
    out.set(name, size);
    return out;
  }
  // Headers and small files gather into pieces of up to 4 MB before they
  // go to the sink: a Blob of parts made of 100,000 small ones is slow to
  // make and to join.
  put(bytes) {
    const length = bytes.length;
    if (this.at + length > 0xFFFFFFFF) throw new Error('ZIP archive over 4 GB');
    if (!this.pending) {
      this.pending = new Uint8Array(4 << 20);
      this.pendingLength = 0;
      this.pendingAt = this.at;
    }
    if (this.pendingLength + length > this.pending.length) this.flush();
    if (length >= this.pending.length / 4) {
      this.flush();
      this.sink.write(this.at, bytes);
      this.pendingAt = this.at + length;
    } else {
      this.pending.set(bytes, this.pendingLength);
      this.pendingLength += length;
    }
    this.at += length;
  }
  flush() {
    if (this.pendingLength > 0) this.sink.write(this.pendingAt, this.pending.slice(0, this.pendingLength));
    this.pendingAt += this.pendingLength;
    this.pendingLength = 0;
  }
  add(path, bytes, folder, crc) {
    const name = new TextEncoder().encode(folder ? path + '/' : path);
    if (folder) crc = 0;
    const size = folder ? 0 : bytes.length;
    const offset = this.at;
    this.put(this.header(0x04034b50, name, size, crc, null));
    if (!folder) this.put(bytes);
    this.central.push({ name, crc, bytes: size, offset, folder });
  }
  addFolder(path) { this.add(path, null, true, 0); }
  // crc: the bytes' CRC-32, which the export worker gives with them.
  addFile(path, bytes, crc) { this.add(path, bytes, false, crc); }
  async end() {
    const start = this.at;
    for (const entry of this.central) this.put(this.header(0x02014b50, entry.name, entry.bytes, entry.crc, entry));
    const end = new Uint8Array(22);
    const v = new DataView(end.buffer);
    v.setUint32(0, 0x06054b50, true);
    v.setUint16(8, this.central.length, true);
    v.setUint16(10, this.central.length, true);
    v.setUint32(12, this.at - start, true);
    v.setUint32(16, start, true);
    this.put(end);
    this.flush();
    return this.sink.end();
  }
  abort() { this.sink.abort(); }
}

// The export worker: a second core, with the container opened again from
// its File for each export, so the tree's worker stays free while an
// export runs. It stays between exports (the qlay.dir that downloads of one
// file share lives there); Stop ends it at once, and the next export starts
// another.
let exporter = null;
let exportJob = null;  // the export running: {sink}

function exportWorker() {
  if (exporter) return exporter;
  const worker = { worker: new Worker(workerUrl), pending: new Map(), next: 1 };
  worker.call = (method, ...args) => new Promise((resolve) => {
    const id = worker.next++;
    worker.pending.set(id, resolve);
    worker.worker.postMessage({ id, method, args });
  });
  worker.worker.onmessage = (event) => {
    const data = event.data;
    const sink = exportJob && exportJob.sink;
    if (data.id !== undefined) {
      const resolve = worker.pending.get(data.id);
      worker.pending.delete(data.id);
      resolve(data.result);
    } else if (data.progress) {
      drawProgress(data.progress);
    } else if (data.sink) {
      if (data.sink === 'begin') sink.begin();
      if (data.sink === 'write') sink.write(data.position, data.bytes);
    } else if (data.treeFile !== undefined) {
      sink.addFile(data.treeFile, data.bytes, data.crc);
    } else if (data.treeFolder !== undefined) {
      sink.addFolder(data.treeFolder);
    }
  };
  exporter = worker;
  return worker;
}

// What a download of files without a stream writes into: nothing (its
// files come with the answer).
const noSink = { begin() {}, write() {}, end() { return null; }, abort() {} };

function megabytes(bytes) {
  return (bytes / 1048576).toFixed(1);
}
function fill(form, ...values) {
  let i = 0;
  return form.replace(/\{\}/g, () => String(values[i++]));
}
function drawProgress(p) {
  const bar = $('exportProgress');
  const whole = p.bytesTotal > 0 ? p.bytesTotal : p.total;
  const done = p.bytesTotal > 0 ? p.bytesDone : p.done;
  bar.max = Math.max(whole, 1);
  bar.value = Math.min(done, bar.max);
  let line = fill(pageTexts.progressFiles, p.done.toLocaleString(), p.total.toLocaleString());
  if (p.bytesTotal > 0) line += ', ' + fill(pageTexts.progressBytes, megabytes(p.bytesDone), megabytes(p.bytesTotal));
  $('exportText').textContent = line;
}

function endExport(stopped) {
  if (stopped && exporter) {
    exporter.worker.terminate();
    exporter = null;
  }
  exportJob = null;
  $('exportBar').hidden = true;
  document.body.classList.remove('exporting');
}

// The ids from a container down to a node: the export worker lists the
// same directories and finds the node at the same places.
function placesOf(id) {
  const places = [];
  for (let at = id; tree.get(at).parent; at = tree.get(at).parent) {
    places.unshift(tree.get(tree.get(at).parent).children.indexOf(at));
  }
  let container = id;
  while (tree.get(container).parent) container = tree.get(container).parent;
  return { container, places };
}

// Runs one export in the export worker: the container opened there, the
// node found, the language, character set and options of the page taken
// on, then run(job, nodeId) writes into job.sink.
async function runExport(title, sink, run, id = selected) {
  if (exportJob) {
    sink.abort();
    showBox(pageTexts.busyExport);
    return null;
  }
  const { container, places } = placesOf(id);
  const job = { sink };
  exportJob = job;
  const worker = exportWorker();
  $('exportTitle').textContent = plainCaption(title);
  $('exportText').textContent = pageTexts.preparing;
  $('exportProgress').removeAttribute('value');
  $('exportBar').hidden = false;
  document.body.classList.add('exporting');
  let opened = null;
  try {
    await worker.call('setLanguage', texts.language);
    await worker.call('setQlCharset', texts.qlCharset);
    const options = await core('currentOptions');
    await worker.call('chooseOption', options.tag);
    await worker.call('setExtension', options.extension);
    opened = answer(await worker.call('open', openedFiles.get(container)));
    let node = opened;
    for (const place of places) {
      if (!node || exportJob !== job) return null;
      const listed = await worker.call('expand', node.id);
      node = listed.children[place];
    }
    if (!node || exportJob !== job) return null;
    const result = answer(await run(worker, node.id));
    if (exportJob !== job) return null;
    if (!result) {
      sink.abort();
      return null;
    }
    result.output = await sink.end();
    return result;
  } catch (error) {
    if (exportJob === job) {
      sink.abort();
      showBox(String(error.message || error));
    }
    return null;
  } finally {
    if (exportJob === job) {
      if (opened) await worker.call('close', opened.id);
      endExport(false);
    }
  }
}
$('exportStop').addEventListener('click', () => {
  if (!exportJob) return;
  exportJob.sink.abort();
  endExport(true);
  showBox(pageTexts.stopped);
});

// One export at a time: asked before any picker opens.
function exportBusy() {
  if (exportJob) showBox(pageTexts.busyExport);
  return exportJob !== null;
}

// A file to save an archive in: the save picker where the browser has it
// (null when the user cancels it), else a Blob offered for download.
async function archiveSink(name) {
  if (!window.showSaveFilePicker) return new BlobSink();
  try {
    const handle = await window.showSaveFilePicker({ suggestedName: name,
      types: [{ description: 'ZIP', accept: { 'application/zip': ['.zip'] } }] });
    const sink = new FileSink(handle);
    sink.name = handle.name;
    return sink;
  } catch (error) {
    if (error.name === 'AbortError') return null;
    throw error;
  }
}

function finishArchive(title, name, result, sink) {
  if (result.output) {
    showDownloads(title, [{ name, blob: result.output }], result.summary);
  } else {
    showDownloads(title, [], [...result.summary, fill(pageTexts.saved, sink.name || name)]);
  }
}

// Extract to ZIP...: the core's archive of the node, written as it is made.
async function extractZip() {
  if (!selected) return;
  if (exportBusy()) return;
  const title = plainCaption(texts.main.mnuExtractZip) + ': ' + captionOfSelected();
  const name = await core('archiveName', selected);
  const sink = await archiveSink(name);
  if (!sink) return;
  const result = await runExport(title, sink, (job, id) => job.call('streamZip', id));
  if (result) finishArchive(title, name, result, sink);
}

// Extract folder...: the tree in the style of the options, into a folder
// chosen with the directory picker (Chromium browsers).
async function extractFolder() {
  if (!selected || !window.showDirectoryPicker) return;
  if (exportBusy()) return;
  const title = plainCaption(texts.main.mnuExtractFolder) + ': ' + captionOfSelected();
  let handle;
  try {
    handle = await window.showDirectoryPicker({ mode: 'readwrite' });
  } catch (error) {
    if (error.name === 'AbortError') return;
    throw error;
  }
  const result = await runExport(title, new FolderSink(handle), (job, id) => job.call('exportTree', id, handle.name));
  if (result) showDownloads(title, [], [...result.summary, fill(pageTexts.savedFolder, handle.name)]);
}

// The same tree, everywhere, as a ZIP archive holding the files that folder
// would hold ("QLay tree as ZIP...").
async function extractTreeZip() {
  if (!selected) return;
  if (exportBusy()) return;
  const title = plainCaption(treeZipCaption()) + ': ' + captionOfSelected();
  const name = await core('archiveName', selected);
  const sink = await archiveSink(name);
  if (!sink) return;
  const result = await runExport(title, new TreeZip(sink), (job, id) => job.call('exportTree', id, name));
  if (result) finishArchive(title, name, result, sink);
}

// The tree-as-ZIP item names the style it writes.
let optionsTag = 1;
function treeZipCaption() {
  return { 1: pageTexts.treeZipSimple, 3: pageTexts.treeZipQLay, 4: pageTexts.treeZipQEmul,
    7: pageTexts.treeZipBoth }[optionsTag] || pageTexts.treeZipSimple;
}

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
  const language = remembered('ondrel-language');
  if (language !== null) await core('setLanguage', Number(language));
  const charset = remembered('ondrel-charset');
  if (charset !== null) await core('setQlCharset', charset === 'ql');
  await applyTexts(await core('texts'));
  updateHints();
  await loadShortcuts();
  document.body.dataset.ready = 'true';
})();
