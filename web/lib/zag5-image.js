// <zag5-image src="picture.Z5" alt="…" width height loading="lazy">: a .Z5 picture shown
// inline as <img> shows a PNG. The element fetches its file, so the file must come from the
// page's own origin or be served with CORS. Decoding runs in one worker shared by every
// element of the page; it fires `load` or `error` as an image does.
import { Zag5Worker } from './worker-client.js';
import { DEFAULT_MEMORY_LIMIT, Zag5Error } from './zag5.js';

let worker = null;
async function decodeInWorker(bytes) {
  const current = (worker ??= new Zag5Worker());
  try {
    return await current.decode(bytes, { memoryLimit: DEFAULT_MEMORY_LIMIT });
  } catch (error) {
    // A worker that failed to start answers nothing more: the next load starts a new one.
    if (!(error instanceof Zag5Error) && worker === current) {
      current.terminate();
      worker = null;
    }
    throw error;
  }
}

const STYLE = `
:host { display: inline-block; overflow: hidden; vertical-align: baseline; }
:host([hidden]) { display: none; }
canvas { display: block; width: 100%; height: 100%; }
.alt { font: inherit; color: GrayText; overflow: hidden; }
`;

function dimension(value) {
  const n = Number.parseInt(value, 10);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

export class Zag5Image extends HTMLElement {
  static observedAttributes = ['src', 'alt', 'width', 'height', 'loading'];

  #canvas;
  #size;
  #altText;
  #generation = 0;
  #observer = null;
  #picture = null;
  #header = null;
  #complete = true;
  #connected = false;

  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    const style = document.createElement('style');
    style.textContent = STYLE;
    this.#size = document.createElement('style');
    this.#canvas = document.createElement('canvas');
    this.#canvas.setAttribute('aria-hidden', 'true');
    this.#altText = document.createElement('span');
    this.#altText.className = 'alt';
    this.#altText.hidden = true;
    root.append(style, this.#size, this.#canvas, this.#altText);
  }

  get src() { return this.getAttribute('src') ?? ''; }
  set src(value) { this.setAttribute('src', value); }
  get alt() { return this.getAttribute('alt') ?? ''; }
  set alt(value) { this.setAttribute('alt', value); }
  get loading() { return this.getAttribute('loading') === 'lazy' ? 'lazy' : 'eager'; }
  set loading(value) { this.setAttribute('loading', value); }
  get width() { return this.#displaySize().width; }
  set width(value) { this.setAttribute('width', String(value)); }
  get height() { return this.#displaySize().height; }
  set height(value) { this.setAttribute('height', String(value)); }
  get naturalWidth() { return this.#picture?.width ?? 0; }
  get naturalHeight() { return this.#picture?.height ?? 0; }
  get complete() { return this.#complete; }
  /** The file's header, once loaded. */
  get header() { return this.#header; }

  connectedCallback() {
    if (!this.hasAttribute('role')) this.setAttribute('role', 'img');
    this.#connected = true;
    this.#updateAlt();
    this.#start();
  }

  disconnectedCallback() {
    this.#connected = false;
    this.#observer?.disconnect();
    this.#observer = null;
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    if (name === 'alt') this.#updateAlt();
    else if (name === 'width' || name === 'height') this.#layout();
    else if (this.#connected && (name === 'src' || (name === 'loading' && !this.#picture))) this.#start();
  }

  #updateAlt() {
    this.setAttribute('aria-label', this.alt);
    this.#altText.textContent = this.alt;
  }

  // Shown size: the attributes, the one missing taken from the picture's shape with its
  // pixel aspect, or the picture's own size widened or heightened by the pixel aspect.
  #displaySize() {
    const w = dimension(this.getAttribute('width'));
    const h = dimension(this.getAttribute('height'));
    const p = this.#picture;
    if (!p) return { width: w ?? 0, height: h ?? 0 };
    const a = p.aspect && p.aspect.x && p.aspect.y ? p.aspect : { x: 1, y: 1 };
    const naturalW = p.width * Math.max(1, a.x / a.y);
    const naturalH = p.height * Math.max(1, a.y / a.x);
    if (w !== null && h !== null) return { width: w, height: h };
    if (w !== null) return { width: w, height: Math.round((w * naturalH) / naturalW) };
    if (h !== null) return { width: Math.round((h * naturalW) / naturalH), height: h };
    return { width: Math.round(naturalW), height: Math.round(naturalH) };
  }

  #layout() {
    const { width, height } = this.#displaySize();
    const set = (v, name) => (v || this.hasAttribute(name) ? `${name}: ${v}px;` : '');
    this.#size.textContent = `:host { ${set(width, 'width')} ${set(height, 'height')} }`;
  }

  #start() {
    this.#observer?.disconnect();
    this.#observer = null;
    const generation = ++this.#generation;
    if (!this.src) {
      this.#complete = true;
      return;
    }
    this.#complete = false;
    if (this.loading === 'lazy' && 'IntersectionObserver' in window) {
      this.#observer = new IntersectionObserver((entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        this.#observer.disconnect();
        this.#observer = null;
        this.#load(generation);
      }, { rootMargin: '200px' });
      this.#observer.observe(this);
    } else {
      this.#load(generation);
    }
  }

  async #load(generation) {
    const url = new URL(this.src, document.baseURI);
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${url.href}: ${response.status} ${response.statusText}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      const result = await decodeInWorker(bytes);
      if (generation !== this.#generation) return;
      this.#paint(result);
      this.#complete = true;
      this.dispatchEvent(new Event('load'));
    } catch (error) {
      if (generation !== this.#generation) return;
      this.#picture = null;
      this.#header = null;
      this.#canvas.hidden = true;
      this.#altText.hidden = false;
      this.#layout();
      this.#complete = true;
      this.error = error;
      this.dispatchEvent(new Event('error'));
    }
  }

  #paint({ width, height, pixels, header }) {
    this.#picture = { width, height, aspect: header?.aspect };
    this.#header = header;
    this.#canvas.width = width;
    this.#canvas.height = height;
    this.#canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    this.#canvas.hidden = false;
    this.#altText.hidden = true;
    this.#layout();
  }
}

if (!customElements.get('zag5-image')) customElements.define('zag5-image', Zag5Image);
