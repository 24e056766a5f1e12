// Windows by label: the current one, lookup among all, show/focus/close/destroy, attention,
// and the current window's focus-change and close-requested events.
import { entryPoint, invokeThrough, type VelmoIpc } from "./core";
import { listenThrough, type Event, type UnlistenFn } from "./event";

export const FOCUS_CHANGED = "velmo://focus-changed";
export const CLOSE_REQUESTED = "velmo://close-requested";

/** "critical" or "informational"; null clears the request. */
export type UserAttentionType = "critical" | "informational";

export interface CloseRequestedEvent {
  readonly event: string;
  readonly id: number;
  /** Keeps the window open: the shell then does nothing more. */
  preventDefault(): void;
  isPreventDefault(): boolean;
}

export class Window {
  /** `ipc` is the calling view's entry point: calls go out from the view that made this object. */
  constructor(
    readonly label: string,
    private readonly ipc: VelmoIpc = entryPoint(),
  ) {}

  /** The open window with that label, or null. */
  static async getByLabel(label: string): Promise<Window | null> {
    const ipc = entryPoint();
    const labels = await invokeThrough<string[]>(ipc, "plugin:window|get_all_windows");
    return labels.includes(label) ? new Window(label, ipc) : null;
  }

  show(): Promise<void> {
    return this.command("show");
  }
  setFocus(): Promise<void> {
    return this.command("set_focus");
  }
  /** Asks the window to close; a page listening for close requests decides (see `onCloseRequested`). */
  close(): Promise<void> {
    return this.command("close");
  }
  /** Closes at once, without asking the page. */
  destroy(): Promise<void> {
    return this.command("destroy");
  }
  isFocused(): Promise<boolean> {
    return invokeThrough<boolean>(this.ipc, "plugin:window|is_focused", { label: this.label });
  }
  requestUserAttention(type: UserAttentionType | null): Promise<void> {
    return this.command("request_user_attention", { value: type });
  }

  /** Focus gained (true) or lost (false); the current window only. */
  async onFocusChanged(handler: (event: Event<boolean>) => void): Promise<UnlistenFn> {
    this.requireCurrent("onFocusChanged");
    return listenThrough<boolean>(this.ipc, FOCUS_CHANGED, handler);
  }

  /**
   * The current window only. While a handler is registered, a close request reaches it instead of
   * closing the window; once it has run, the window is destroyed unless it called `preventDefault()`.
   */
  async onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    this.requireCurrent("onCloseRequested");
    return listenThrough<null>(this.ipc, CLOSE_REQUESTED, async (e) => {
      let prevented = false;
      const request: CloseRequestedEvent = {
        event: e.event,
        id: e.id,
        preventDefault: () => {
          prevented = true;
        },
        isPreventDefault: () => prevented,
      };
      try {
        await handler(request);
      } catch (err) {
        console.error(err);
      }
      if (!prevented) await this.destroy().catch(() => {});
    });
  }

  private command(name: string, extra: object = {}): Promise<void> {
    return invokeThrough<null>(this.ipc, `plugin:window|${name}`, { label: this.label, ...extra }).then(() => {});
  }

  // The shell sends these events only to the window they concern, so another window's cannot be heard.
  private requireCurrent(what: string): void {
    if (this.label !== this.ipc.windowLabel) {
      throw new Error(`velmo: ${what} is only available for the current window (${this.ipc.windowLabel})`);
    }
  }
}

export function getCurrentWindow(): Window {
  const ipc = entryPoint();
  return new Window(ipc.windowLabel, ipc);
}

export async function getAllWindows(): Promise<Window[]> {
  const ipc = entryPoint();
  const labels = await invokeThrough<string[]>(ipc, "plugin:window|get_all_windows");
  return labels.map((label) => new Window(label, ipc));
}
