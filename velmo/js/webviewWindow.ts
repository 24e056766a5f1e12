// Opening new windows. Each gets its own web view on the page's origin, sharing the main window's
// web context (local storage, cookies).
import { entryPoint, invokeThrough } from "./core";
import { Window } from "./window";

export interface WebviewWindowOptions {
  /** A path with query on the page's origin, e.g. "/chat?buddy=7". */
  url: string;
  title: string;
  /** Logical pixels. */
  width: number;
  height: number;
  resizable: boolean;
  minWidth?: number;
  minHeight?: number;
}

/** Resolves once the window exists; rejects with the shell's reason (label taken or invalid). */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<Window> {
  const ipc = entryPoint();
  await invokeThrough(ipc, "plugin:webview|create_webview_window", { options: { label, ...options } });
  return new Window(label, ipc);
}
