/** An image shown full-window: an object URL of downloaded bytes or a local-file URL. */
export interface ImagePreview {
  src: string;
  filename: string;
}
