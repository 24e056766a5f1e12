// Closes the window the page runs in: through the shell first, then the page's own window.
import { getCurrentWindow } from "@velmo/window";

export async function closeSelf(): Promise<void> {
  try {
    await getCurrentWindow().close();
    return;
  } catch {
    // Not in the shell, or the shell refused: the page's own window is the last resort.
  }
  try {
    window.close();
  } catch {
    // Nothing more to try.
  }
}
