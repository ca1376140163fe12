// Types of the <zag5-image> element: a .Z5 picture shown inline as <img> shows a PNG.
import type { Header } from './zag5.js';

export declare class Zag5Image extends HTMLElement {
  /** The file's URL; it is fetched, so it must be of the page's origin or served with CORS. */
  src: string;
  /** The text that stands for the picture (the element has role="img"). */
  alt: string;
  /** 'lazy' waits until the element comes near the viewport. */
  loading: 'lazy' | 'eager';
  /** Shown size in CSS pixels: the attribute, or taken from the picture and its pixel aspect. */
  width: number;
  height: number;
  readonly naturalWidth: number;
  readonly naturalHeight: number;
  /** True once the picture has loaded or failed (or when there is no src). */
  readonly complete: boolean;
  /** The file's header once loaded, else null. */
  readonly header: Header | null;
  /** Why the last load failed (after an `error` event). */
  error?: Error;
}

declare global {
  interface HTMLElementTagNameMap {
    'zag5-image': Zag5Image;
  }
}
