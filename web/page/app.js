// The page: opens .Z5 files (and PNG, JPEG, BMP pictures), shows them with their header, and
// saves PNG and .Z5. Decoding and encoding run in a worker so that the page stays responsive;
// every URL is relative, so the page works from any static folder.
import { Zag5Worker } from '../lib/worker-client.js';
import { DEFAULT_MEMORY_LIMIT, Zag5Error } from '../lib/zag5.js';
import { kindOf } from './import.js';

const $ = (id) => document.getElementById(id);
const view = $('view');
const canvas = $('picture');
const fileList = $('files');

// Chromium's limits; other browsers are checked by drawing a pixel at the far corner.
const CANVAS_MAX_SIDE = 32767;
const CANVAS_MAX_AREA = 268435456;
const ZOOM_STEP = 1.25;
const ZOOM_MIN = 1 / 64;
const ZOOM_MAX = 64;

const state = {
  entries: [],        // {name, kind, element, status, picture, header, meta, error}
  selected: null,
  zoom: 1,
  fit: false,
  square: false,
};

// One worker for every decode and encode, so that the page's thread never codes.
let worker = null;
async function inWorker(call) {
  const current = (worker ??= new Zag5Worker());
  try {
    return await call(current);
  } catch (error) {
    // A worker that failed to start answers nothing more: the next file starts a new one.
    if (!(error instanceof Zag5Error) && worker === current) {
      current.terminate();
      worker = null;
    }
    throw error;
  }
}
const codec = {
  decode: (bytes, onProgress) => inWorker((w) => w.decode(bytes, { memoryLimit: DEFAULT_MEMORY_LIMIT, onProgress })),
  encode: (pixels, options) => inWorker((w) => w.encode(pixels, options)),
};

// Reading other formats and writing PNG, in a worker of the page's own.
const converter = (() => {
  let worker = null;
  let nextId = 1;
  const pending = new Map();
  return (op, message) => {
    if (!worker) {
      worker = new Worker(new URL('convert-worker.js', import.meta.url), { type: 'module' });
      worker.onmessage = ({ data }) => {
        const call = pending.get(data.id);
        pending.delete(data.id);
        if ('error' in data) call.reject(new Error(data.error));
        else call.resolve(data.result);
      };
    }
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      worker.postMessage({ id, op, ...message });
    });
  };
})();

// ---- Files -------------------------------------------------------------------------------

const queue = [];
let working = false;

function addFiles(files) {
  const added = [];
  for (const file of files) {
    const element = document.createElement('li');
    element.setAttribute('role', 'option');
    element.innerHTML = '<span class="name"></span><span class="state">waiting</span>';
    element.querySelector('.name').textContent = file.name;
    const entry = { name: file.name, file, element, status: 'waiting' };
    element.addEventListener('click', () => select(entry));
    fileList.append(element);
    state.entries.push(entry);
    queue.push(entry);
    added.push(entry);
  }
  $('empty-hint').hidden = state.entries.length > 0;
  if (added.length) select(added[0]);
  if (!working) work();
}

function setStatus(entry, status, text) {
  entry.status = status;
  entry.element.dataset.status = status;
  entry.element.classList.toggle('failed', status === 'failed');
  entry.element.querySelector('.state').textContent = text;
}

// One file after another; a file that fails says why and the next one goes on.
async function work() {
  working = true;
  while (queue.length) {
    const entry = queue.shift();
    try {
      await open(entry);
    } catch (error) {
      entry.error = messageOf(error);
      setStatus(entry, 'failed', entry.error);
      dispatchEvent(new CustomEvent('zag5-failed', { detail: { name: entry.name, message: entry.error } }));
    }
    if (entry.status === 'ready') keepWithinBudget(entry);
    if (state.selected === entry) show(entry);
  }
  working = false;
  showProgress(null);
}

// Many large files would take more memory than a tab has: the pictures least recently opened
// give back their pixels, and are decoded again from their file when chosen.
// ?memory=MiB in the address sets how much they may hold together.
const PIXEL_BUDGET = (Number(new URLSearchParams(location.search).get('memory')) || 1024) * 1024 * 1024;

function keepWithinBudget(newest) {
  newest.used = performance.now();
  const held = state.entries.filter((e) => e.status === 'ready').sort((a, b) => b.used - a.used);
  let total = 0;
  for (const entry of held) {
    total += entry.picture.pixels.length;
    if (total > PIXEL_BUDGET && entry !== newest) {
      entry.picture = null;
      setStatus(entry, 'unloaded', 'set aside to save memory; choose it to open it again');
    }
  }
}

function messageOf(error) {
  if (error && error.code !== undefined) return `${error.message} (result code ${error.code})`;
  return error?.message || String(error);
}

async function open(entry) {
  setStatus(entry, 'reading', 'reading…');
  const bytes = new Uint8Array(await entry.file.arrayBuffer());
  entry.kind = kindOf(bytes.buffer);
  if (entry.kind === 'z5') {
    setStatus(entry, 'decoding', 'decoding…');
    if (state.selected === entry) show(entry);
    let first = true;
    const result = await codec.decode(bytes, (done, total) => {
      if (first) dispatchEvent(new CustomEvent('zag5-progress-start'));
      first = false;
      if (state.selected === entry) showProgress(done, total);
    });
    entry.picture = { width: result.width, height: result.height, pixels: result.pixels };
    // The header's fixed-width fields are padded with spaces, which are not part of the text.
    entry.header = { ...result.header };
    for (const field of ['artist', 'subtitle', 'title', 'saver'])
      entry.header[field] = (entry.header[field] ?? '').replace(/ +$/, '');
    entry.meta = {
      artist: entry.header.artist, title: entry.header.title, comment: entry.header.comment,
      subtitle: entry.header.subtitle, number: entry.header.number, aspect: entry.header.aspect,
      depth: entry.header.depth, coding: entry.header.blockType, timestamp: entry.header.timestamp,
    };
  } else {
    setStatus(entry, 'decoding', 'reading the picture…');
    const picture = await converter('import', { bytes: bytes.buffer });
    entry.picture = picture;
    entry.meta = { ...picture.meta, flattened: picture.flattened };
  }
  setStatus(entry, 'ready', `${entry.picture.width} x ${entry.picture.height}`);
}

// ---- Showing -----------------------------------------------------------------------------

function select(entry) {
  state.selected = entry;
  entry.used = performance.now();
  if (entry.status === 'unloaded') {
    setStatus(entry, 'waiting', 'waiting');
    queue.unshift(entry);
    if (!working) work();
  }
  $('status').textContent = '';
  for (const e of state.entries) e.element.setAttribute('aria-selected', String(e === entry));
  show(entry);
}

function showMessage(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

function show(entry) {
  showHeader(entry);
  $('save-png').disabled = $('save-z5').disabled = entry.status !== 'ready';
  if (entry.status === 'failed') {
    canvas.hidden = true;
    showMessage(`${entry.name}: ${entry.error}`);
    return;
  }
  if (entry.status !== 'ready') {
    canvas.hidden = true;
    showMessage('');
    return;
  }
  const { width, height, pixels } = entry.picture;
  showProgress(null);
  if (width > CANVAS_MAX_SIDE || height > CANVAS_MAX_SIDE || width * height > CANVAS_MAX_AREA || !paint(width, height, pixels)) {
    canvas.hidden = true;
    showMessage(`${entry.name}: the picture is ${width} x ${height} pixels, larger than this browser can draw ` +
      'on a canvas. Its header is shown, and it can still be saved as PNG or .Z5.');
    return;
  }
  showMessage('');
  canvas.hidden = false;
  state.fit = width * sx() > view.clientWidth || height * sy() > view.clientHeight;
  state.zoom = 1;
  applyView();
  requestAnimationFrame(() => dispatchEvent(new CustomEvent('zag5-shown', { detail: { name: entry.name } })));
}

function paint(width, height, pixels) {
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context || canvas.width !== width || canvas.height !== height) return false;
  // A canvas past the browser's limits draws nothing: the far corner tells.
  context.fillStyle = '#fff';
  context.fillRect(width - 1, height - 1, 1, 1);
  if (context.getImageData(width - 1, height - 1, 1, 1).data[3] !== 255) return false;
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
  return true;
}

function aspect() {
  const a = state.selected?.meta?.aspect;
  return !state.square && a && a.x && a.y ? a : { x: 1, y: 1 };
}

// The file's pixel aspect widens or heightens the picture, never shrinks it.
const sx = () => Math.max(1, aspect().x / aspect().y);
const sy = () => Math.max(1, aspect().y / aspect().x);

function applyView(anchor) {
  const entry = state.selected;
  if (!entry || entry.status !== 'ready' || canvas.hidden) return;
  const { width, height } = entry.picture;
  if (state.fit)
    state.zoom = Math.min(view.clientWidth / (width * sx()), view.clientHeight / (height * sy()));
  const before = { w: canvas.offsetWidth, h: canvas.offsetHeight };
  canvas.style.width = `${width * sx() * state.zoom}px`;
  canvas.style.height = `${height * sy() * state.zoom}px`;
  canvas.classList.toggle('pixelated', state.zoom * Math.min(sx(), sy()) >= 2);
  $('zoom').value = `${Math.round(state.zoom * 1000) / 10} %`;
  if (anchor && before.w) {
    // Keep the point under the pointer where it was.
    const kx = canvas.offsetWidth / before.w, ky = canvas.offsetHeight / before.h;
    view.scrollLeft = (view.scrollLeft + anchor.x) * kx - anchor.x;
    view.scrollTop = (view.scrollTop + anchor.y) * ky - anchor.y;
  }
}

function zoomBy(factor, anchor) {
  state.fit = false;
  state.zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, state.zoom * factor));
  applyView(anchor);
}

function showProgress(done, total) {
  const bar = $('progress');
  bar.hidden = done === null;
  if (done === null) return;
  bar.max = total || 1;
  bar.value = done;
}

// ---- Header ------------------------------------------------------------------------------

function isoTime(seconds) {
  return `${new Date(seconds * 1000).toISOString().slice(0, 19).replace('T', ' ')} UTC`;
}

function showHeader(entry) {
  const list = $('header');
  list.replaceChildren();
  const add = (name, value) => {
    if (value === undefined || value === null || value === '') return;
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = name;
    dd.textContent = value;
    dd.dataset.field = name;
    list.append(dt, dd);
  };
  add('file', entry.name);
  const h = entry.header;
  const blocks = $('blocks-box');
  blocks.hidden = !h;
  if (h) {
    add('artist', h.artist);
    add('subtitle', h.subtitle);
    add('title', h.title);
    add('saver', h.saver);
    add('number', String(h.number));
    add('time stamp', isoTime(h.timestamp));
    add('depth', `${h.depth} bits`);
    add('pixel aspect', `${h.aspect.x}:${h.aspect.y}`);
    add('size', `${h.width} x ${h.height}`);
    add('coding', h.blockType);
    add('comment', h.comment || '(none)');
    if (h.directoryCut) add('problem', 'the block directory is cut short; the blocks it lists are shown');
    const rows = (h.blocks || []).map((b, i) => {
      const tr = document.createElement('tr');
      for (const v of [i + 1, b.type ?? b.blockType, b.position, b.length, b.blockWidth ?? b.width,
        b.blockHeight ?? b.height, b.blockX ?? b.x, b.blockY ?? b.y]) {
        const td = document.createElement('td');
        td.textContent = v ?? '';
        tr.append(td);
      }
      return tr;
    });
    $('blocks').tBodies[0].replaceChildren(...rows);
    blocks.querySelector('summary').textContent = `Blocks (${rows.length})`;
  } else if (entry.picture) {
    const m = entry.meta;
    add('kind', `${entry.kind.toUpperCase()} picture`);
    add('size', `${entry.picture.width} x ${entry.picture.height}`);
    if (m.aspect) add('pixel aspect', `${m.aspect.x}:${m.aspect.y}`);
    add('artist', m.artist);
    add('title', m.title);
    add('comment', m.comment);
    if (m.flattened) add('note', 'transparent pixels were flattened onto black');
  } else if (entry.status === 'failed') {
    add('problem', entry.error);
  }
}

// ---- Saving ------------------------------------------------------------------------------

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  $('status').textContent = `Saved ${name}`;
  dispatchEvent(new CustomEvent('zag5-saved', { detail: { name } }));
}

async function savePng() {
  const entry = state.selected;
  if (!entry || entry.status !== 'ready') return;
  $('status').textContent = 'Writing the PNG file…';
  const { width, height, pixels } = entry.picture;
  const m = entry.meta;
  const bytes = await converter('png', {
    pixels, width, height,
    meta: { aspect: m.aspect, depth: m.depth, artist: m.artist, title: m.title, comment: m.comment, timestamp: m.timestamp },
  });
  download(bytes, `${baseName(entry.name)}.png`, 'image/png');
}

function openSaveDialog() {
  const entry = state.selected;
  if (!entry || entry.status !== 'ready') return;
  const form = $('save-form');
  const m = entry.meta;
  form.coding.value = m.coding === 'Z5SF' ? 'Z5SF' : 'Z5SS';
  form.depth.value = m.depth === 15 ? '15' : '24';
  form.artist.value = m.artist ?? '';
  form.title.value = m.title ?? '';
  // As the library names a file it saves: after its base name, cut to the field.
  form.subtitle.value = m.subtitle ?? baseName(entry.name).slice(0, 8);
  form.number.value = m.number ?? 0;
  form.aspectX.value = m.aspect?.x || 1;
  form.aspectY.value = m.aspect?.y || 1;
  form.comment.value = m.comment ?? '';
  // Escape closes the dialog without a value, which would leave the last one in place.
  $('save-dialog').returnValue = '';
  $('save-dialog').showModal();
}

async function saveZ5() {
  const entry = state.selected;
  const form = $('save-form');
  const { width, height, pixels } = entry.picture;
  const options = {
    width, height, coding: form.coding.value, depth: Number(form.depth.value),
    artist: form.artist.value, title: form.title.value, subtitle: form.subtitle.value,
    comment: form.comment.value, number: Number(form.number.value) || 0,
    aspect: { x: Number(form.aspectX.value) || 1, y: Number(form.aspectY.value) || 1 },
  };
  $('status').textContent = 'Writing the .Z5 file…';
  // The encoder reports no progress: the bar only says that it works.
  const bar = $('progress');
  bar.removeAttribute('value');
  bar.hidden = false;
  try {
    const bytes = await codec.encode(pixels, options);
    download(bytes, `${baseName(entry.name)}.Z5`, 'application/octet-stream');
  } catch (error) {
    $('status').textContent = `Not saved: ${messageOf(error)}`;
    dispatchEvent(new CustomEvent('zag5-failed', { detail: { name: entry.name, message: messageOf(error) } }));
  } finally {
    if (!working) showProgress(null);
  }
}

// ---- Wiring ------------------------------------------------------------------------------

$('open').addEventListener('change', (event) => {
  addFiles([...event.target.files]);
  event.target.value = '';
});
$('fit').addEventListener('click', () => {
  state.fit = true;
  applyView();
});
$('actual').addEventListener('click', () => {
  state.fit = false;
  state.zoom = 1;
  applyView();
});
$('zoom-in').addEventListener('click', () => zoomBy(ZOOM_STEP));
$('zoom-out').addEventListener('click', () => zoomBy(1 / ZOOM_STEP));
$('square').addEventListener('change', (event) => {
  state.square = event.target.checked;
  applyView();
});
$('save-png').addEventListener('click', savePng);
$('save-z5').addEventListener('click', openSaveDialog);
$('save-dialog').addEventListener('close', () => {
  if ($('save-dialog').returnValue === 'save') saveZ5();
});
view.addEventListener('wheel', (event) => {
  if (canvas.hidden) return;
  event.preventDefault();
  const box = view.getBoundingClientRect();
  zoomBy(event.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP, { x: event.clientX - box.left, y: event.clientY - box.top });
}, { passive: false });
addEventListener('resize', () => state.fit && applyView());
addEventListener('keydown', (event) => {
  // Keys typed into the save form are text; the file button and the toggle leave them to the view.
  const typing = event.target.closest?.('textarea, select, dialog, input:not([type="file"], [type="checkbox"])');
  if (typing || event.ctrlKey || event.metaKey || event.altKey) return;
  const keys = {
    '+': () => zoomBy(ZOOM_STEP), '=': () => zoomBy(ZOOM_STEP), '-': () => zoomBy(1 / ZOOM_STEP),
    0: () => $('fit').click(), 1: () => $('actual').click(), a: () => $('square').click(),
  };
  const action = keys[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});

// Dropped files anywhere on the page.
let dragDepth = 0;
addEventListener('dragenter', (event) => {
  if (!event.dataTransfer?.types.includes('Files')) return;
  dragDepth++;
  $('drop').hidden = false;
});
addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    $('drop').hidden = true;
  }
});
addEventListener('dragover', (event) => event.preventDefault());
addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  $('drop').hidden = true;
  addFiles([...event.dataTransfer.files]);
});

// Offline once loaded; service workers exist only on https and localhost.
if ('serviceWorker' in navigator && isSecureContext) navigator.serviceWorker.register('sw.js').catch(() => {});
