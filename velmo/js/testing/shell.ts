// A stand-in for the shell in page tests: a fake entry point per simulated window, so the real library
// runs unchanged. It keeps the shell's contract (velmo/PROTOCOL.md): the grant check over the
// application's own table, the event delivery rules, the close flow, and the file commands on a real
// folder standing in for "$APPDATA".
//
//   const shell = installShell({ appData: tmp, windows: ["main", "chat-7"] });
//   shell.as("chat-7");            // the view whose page makes the next calls
//   await emit("chat:send", {...});
//   shell.emitted;                 // what was emitted, by whom, to whom
//   shell.dispose();
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { posix } from "node:path";
import { BINARY_IPC_URL, ENTRY_POINT, type EventEnvelope, type VelmoIpc } from "../core";
import { grantTable, resolveGrant, scopesFor, type GrantTable, type PathScope } from "./grants";
import { checkScopedPath } from "./scope";
import * as files from "./files";

const CLOSE_REQUESTED = "velmo://close-requested";
const FOCUS_CHANGED = "velmo://focus-changed";
const NAME = /^[A-Za-z0-9\-/:_]+$/;

export interface WindowSpec {
  label: string;
  url?: string;
  title?: string;
  /** False for a page that is not served by the shell's own scheme: every "plugin:" call is refused. */
  local?: boolean;
}

export interface ShellOptions {
  /**
   * The real folder that stands in for "$APPDATA". Default: "local.olva" inside a fresh temporary folder
   * (not created yet, as on a first run), removed by dispose().
   */
  appData?: string;
  /** The windows open at start, in order; the first is the current one. Default: ["main"]. */
  windows?: (string | WindowSpec)[];
  /** Application commands (keys without "plugin:"), e.g. open_url. Others are "not found". */
  commands?: Record<string, (args: Record<string, unknown>, from: string) => unknown>;
  /** Where the other base directories live; default: the folder that holds `appData`. */
  home?: string;
  /** Answer the binary IPC path (a POST to olva://localhost/__velmo/ipc). Default true. */
  binaryIpc?: boolean;
}

export interface ShellCall {
  window: string;
  cmd: string;
  args: Record<string, unknown>;
  /** Came over the binary IPC path. */
  binary?: boolean;
}

export interface EmittedEvent {
  from: string;
  event: string;
  payload: unknown;
  /** Set for an emit to one window label. */
  target?: string;
}

/** What a test can see of one simulated window. */
export interface WindowView {
  readonly label: string;
  readonly url: string;
  readonly title: string;
  /** The options it was created with through create_webview_window, if it was. */
  readonly options: Record<string, unknown> | undefined;
  readonly focused: boolean;
  readonly visible: boolean;
  /** The last attention request: "critical", "informational", or null. */
  readonly attention: string | null;
  isListening(event: string): boolean;
}

/** Runs instead of a command; `next()` runs the command itself. */
export type Interceptor = (
  args: Record<string, unknown>,
  context: { window: string; next: () => Promise<unknown> },
) => unknown;

export interface FakeShell {
  readonly appData: string;
  /** The label of the view whose page makes calls now. */
  readonly current: string;
  /** Makes `label`'s view the calling one. */
  as(label: string): FakeShell;
  /** Opens a window as the shell would (configured at start, not by the page). */
  open(spec: string | WindowSpec): FakeShell;
  labels(): string[];
  window(label: string): WindowView | undefined;
  /** The window manager focuses `label` (focus-changed to the old and the new window). */
  focus(label: string): void;
  /** The window manager asks `label` to close. */
  requestClose(label: string): Promise<void>;
  intercept(cmd: string, interceptor: Interceptor): () => void;
  readonly calls: ShellCall[];
  readonly emitted: EmittedEvent[];
  /** The application ended (the main window was destroyed). */
  readonly quit: boolean;
  /**
   * Resolves once the page has gone quiet: no call in flight and no delivery queued. It needs no timer,
   * so it also works under fake timers (a call an interceptor holds back on a timer must be released).
   */
  settle(): Promise<void>;
  dispose(): void;
}

interface SimWindow {
  label: string;
  url: string;
  title: string;
  options: Record<string, unknown> | undefined;
  local: boolean;
  focused: boolean;
  visible: boolean;
  attention: string | null;
  alive: boolean;
  listeners: Map<string, Set<number>>;
  callbacks: Map<number, (envelope: EventEnvelope) => void>;
  ipc: VelmoIpc;
}

type Handler = (win: SimWindow, args: Record<string, unknown>, scopes: PathScope[]) => unknown;

let installed: FakeShell | undefined;

/** Installs the double as the page's shell; one that is still installed is disposed of first. */
export function installShell(options: ShellOptions = {}): FakeShell {
  installed?.dispose();
  const shell = new Shell(options, grantTable());
  installed = shell;
  return shell;
}

class Shell implements FakeShell {
  readonly appData: string;
  readonly calls: ShellCall[] = [];
  readonly emitted: EmittedEvent[] = [];
  quit = false;
  current = "";
  private readonly windows = new Map<string, SimWindow>();
  private readonly interceptors = new Map<string, Interceptor[]>();
  private readonly handlers: Record<string, Handler>;
  private readonly home: string;
  private readonly originalFetch = globalThis.fetch;
  private nextCallback = 1;
  private readonly inFlight = new Set<Promise<unknown>>();

  private readonly ownFolder: string | undefined;

  constructor(
    private readonly options: ShellOptions,
    private readonly table: GrantTable,
  ) {
    this.ownFolder = options.appData ? undefined : mkdtempSync(posix.join(tmpdir(), "velmo-appdata-"));
    // Not created: like a first run, where nothing of the application's folder exists yet.
    this.appData = options.appData ?? posix.join(this.ownFolder!, "local.olva");
    this.home = options.home ?? posix.dirname(this.appData);
    this.handlers = {
      ...this.eventCommands(),
      ...this.windowCommands(),
      ...this.pathCommands(),
      ...fileCommands({ APPDATA: this.appData }),
    };
    for (const spec of options.windows ?? ["main"]) this.open(spec);
    const first = this.windows.keys().next().value;
    if (first !== undefined) this.as(first);
    if (options.binaryIpc !== false) globalThis.fetch = this.fetchThroughShell;
  }

  as(label: string): FakeShell {
    const win = this.live(label);
    if (!win) throw new Error(`shell double: no open window ${label}`);
    Object.defineProperty(globalThis, ENTRY_POINT, { value: win.ipc, configurable: true, enumerable: false });
    this.current = label;
    return this;
  }

  open(spec: string | WindowSpec): FakeShell {
    const { label, url = "/", title = "", local = true } = typeof spec === "string" ? { label: spec } : spec;
    this.addWindow(label, url, title, local, undefined);
    return this;
  }

  labels(): string[] {
    return [...this.windows.keys()];
  }

  window(label: string): WindowView | undefined {
    const win = this.windows.get(label);
    if (!win) return undefined;
    return {
      label,
      url: win.url,
      title: win.title,
      options: win.options,
      focused: win.focused,
      visible: win.visible,
      attention: win.attention,
      isListening: (event) => (win.listeners.get(event)?.size ?? 0) > 0,
    };
  }

  focus(label: string): void {
    const target = this.live(label);
    if (!target || target.focused) return;
    for (const win of this.windows.values()) {
      if (win.focused) {
        win.focused = false;
        this.deliver(win, FOCUS_CHANGED, false);
      }
    }
    target.focused = true;
    this.deliver(target, FOCUS_CHANGED, true);
  }

  async requestClose(label: string): Promise<void> {
    const win = this.live(label);
    if (win) this.close(win);
    await this.settle();
  }

  intercept(cmd: string, interceptor: Interceptor): () => void {
    const list = this.interceptors.get(cmd) ?? [];
    list.push(interceptor);
    this.interceptors.set(cmd, list);
    return () => {
      const at = list.indexOf(interceptor);
      if (at >= 0) list.splice(at, 1);
    };
  }

  async settle(): Promise<void> {
    for (;;) {
      // Long enough for a page's continuation to reach its next call.
      for (let i = 0; i < 50; i++) await Promise.resolve();
      if (this.inFlight.size === 0) return;
      await Promise.allSettled([...this.inFlight]);
    }
  }

  dispose(): void {
    if (installed === this) installed = undefined;
    if (globalThis.fetch === this.fetchThroughShell) globalThis.fetch = this.originalFetch;
    const entry = (globalThis as Record<symbol, unknown>)[ENTRY_POINT];
    if ([...this.windows.values()].some((w) => w.ipc === entry)) {
      delete (globalThis as Record<symbol, unknown>)[ENTRY_POINT];
    }
    for (const win of this.windows.values()) this.drop(win);
    this.windows.clear();
    if (this.ownFolder) rmSync(this.ownFolder, { recursive: true, force: true });
  }

  // ---- windows -------------------------------------------------------------------------------------

  private addWindow(label: string, url: string, title: string, local: boolean, opts: Record<string, unknown> | undefined) {
    const win: SimWindow = {
      label,
      url,
      title,
      options: opts,
      local,
      focused: false,
      visible: true,
      attention: null,
      alive: true,
      listeners: new Map(),
      callbacks: new Map(),
      ipc: undefined as unknown as VelmoIpc,
    };
    win.ipc = {
      windowLabel: label,
      webviewLabel: label,
      invoke: (cmd, args) => this.call(win, cmd, clone(args) as Record<string, unknown>),
      registerCallback: (fn) => {
        const id = this.nextCallback++;
        win.callbacks.set(id, fn);
        return id;
      },
      unregisterCallback: (id) => void win.callbacks.delete(id),
      // As the shell's entry point: a listener that throws is logged, the other listeners still run.
      dispatch: (id, envelope) => {
        try {
          win.callbacks.get(id)?.(envelope);
        } catch (e) {
          console.error(e);
        }
      },
    };
    this.windows.set(label, win);
    return win;
  }

  private live(label: string): SimWindow | undefined {
    const win = this.windows.get(label);
    return win?.alive ? win : undefined;
  }

  private close(win: SimWindow): void {
    if ((win.listeners.get(CLOSE_REQUESTED)?.size ?? 0) > 0) this.deliver(win, CLOSE_REQUESTED, null);
    else this.destroy(win);
  }

  private destroy(win: SimWindow): void {
    this.drop(win);
    this.windows.delete(win.label);
    // Destroying the main window ends the application: every other window closes with it.
    if (win.label === "main") {
      for (const other of [...this.windows.values()]) this.destroy(other);
      this.quit = true;
    }
  }

  private drop(win: SimWindow): void {
    win.alive = false;
    win.listeners.clear();
    win.callbacks.clear();
  }

  /** Hands an envelope to every listener of `event` in `win`, later, as the shell's script call would. */
  private deliver(win: SimWindow, event: string, payload: unknown): void {
    for (const id of win.listeners.get(event) ?? []) {
      const envelope = { event, payload: clone(payload), id };
      void Promise.resolve().then(() => {
        if (win.alive) win.ipc.dispatch(id, envelope);
      });
    }
  }

  // ---- calls ---------------------------------------------------------------------------------------

  private call(win: SimWindow, cmd: string, args: Record<string, unknown>, binary = false): Promise<unknown> {
    const call = this.run(win, cmd, args, binary);
    this.inFlight.add(call);
    const done = () => void this.inFlight.delete(call);
    call.then(done, done);
    return call;
  }

  private async run(win: SimWindow, cmd: string, args: Record<string, unknown>, binary: boolean): Promise<unknown> {
    await Promise.resolve();
    if (!win.alive) throw new Error(`window not found: ${win.label}`);
    this.calls.push(binary ? { window: win.label, cmd, args, binary } : { window: win.label, cmd, args });
    const run = (): Promise<unknown> => this.decide(win, cmd, args);
    const chain = [...(this.interceptors.get(cmd) ?? [])];
    const next = (i: number): Promise<unknown> =>
      i < chain.length
        ? Promise.resolve(chain[i]!(args, { window: win.label, next: () => next(i + 1) }))
        : run();
    return clone(await next(0));
  }

  private async decide(win: SimWindow, cmd: string, args: Record<string, unknown>): Promise<unknown> {
    if (!cmd.startsWith("plugin:")) {
      const command = this.options.commands?.[cmd];
      if (!command) throw new Error(`Command ${cmd} not found`);
      return command(args, win.label);
    }
    const grants = resolveGrant(this.table, cmd, win.label, win.label, win.local);
    if (!grants) throw new Error(`Command ${cmd} not allowed by ACL`);
    const handler = this.handlers[cmd];
    if (!handler) throw new Error(`Command ${cmd} not found`);
    return handler(win, args, scopesFor(this.table, cmd, grants));
  }

  private readonly fetchThroughShell = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (url !== BINARY_IPC_URL || (init?.method ?? "GET").toUpperCase() !== "POST") {
      return this.originalFetch(input, init);
    }
    const headers = new Headers(init?.headers);
    const win = this.live(this.current);
    const cmd = headers.get("Velmo-Cmd") ?? "";
    try {
      if (!win) throw new Error(`window not found: ${this.current}`);
      const args = JSON.parse(decodeURIComponent(headers.get("Velmo-Args") ?? "%7B%7D")) as Record<string, unknown>;
      const body = new Uint8Array(await new Response(init?.body ?? null).arrayBuffer());
      const value = await this.call(win, cmd, { ...args, data: Array.from(body) }, true);
      return new Response(JSON.stringify(value ?? null), { status: 200, headers: { "Content-Type": "application/json" } });
    } catch (e) {
      return new Response((e as Error).message, { status: 400, headers: { "Content-Type": "text/plain" } });
    }
  };

  // ---- services ------------------------------------------------------------------------------------

  private eventCommands(): Record<string, Handler> {
    return {
      "plugin:event|listen": (win, { event, handler }) => {
        const name = eventName(event);
        const set = win.listeners.get(name) ?? new Set<number>();
        set.add(Number(handler));
        win.listeners.set(name, set);
        return handler;
      },
      "plugin:event|unlisten": (win, { event, eventId }) => {
        win.listeners.get(eventName(event))?.delete(Number(eventId));
        return null;
      },
      "plugin:event|emit": (win, { event, payload }) => {
        const name = eventName(event);
        this.emitted.push({ from: win.label, event: name, payload: clone(payload) });
        for (const target of this.windows.values()) this.deliver(target, name, payload);
        return null;
      },
      "plugin:event|emit_to": (win, { target, event, payload }) => {
        const label = windowLabel(target);
        const name = eventName(event);
        this.emitted.push({ from: win.label, event: name, payload: clone(payload), target: label });
        const to = this.live(label);
        if (to) this.deliver(to, name, payload);
        return null;
      },
    };
  }

  private windowCommands(): Record<string, Handler> {
    const target = (win: SimWindow, args: Record<string, unknown>) => {
      const label = typeof args.label === "string" ? args.label : win.label;
      if (!NAME.test(label)) throw new Error(`invalid label: ${label}`);
      const found = this.live(label);
      if (!found) throw new Error(`window not found: ${label}`);
      return found;
    };
    const act = (fn: (w: SimWindow, args: Record<string, unknown>) => void): Handler => (win, args) => {
      fn(target(win, args), args);
      return null;
    };
    return {
      "plugin:window|show": act((w) => void (w.visible = true)),
      "plugin:window|set_focus": act((w) => this.focus(w.label)),
      "plugin:window|close": act((w) => this.close(w)),
      "plugin:window|destroy": act((w) => this.destroy(w)),
      "plugin:window|request_user_attention": act((w, { value }) => {
        w.attention = value === "critical" || value === "informational" ? value : null;
      }),
      "plugin:window|get_all_windows": () => this.labels(),
      "plugin:window|is_focused": (win, args) => target(win, args).focused,
      "plugin:window|is_visible": (win, args) => target(win, args).visible,
      "plugin:window|title": (win, args) => target(win, args).title,
      "plugin:webview|create_webview_window": (_win, { options }) => {
        const opts = (options ?? {}) as Record<string, unknown>;
        const label = windowLabel(opts.label);
        if (this.live(label)) throw new Error(`a window with the label ${label} already exists`);
        this.addWindow(label, String(opts.url ?? "/"), String(opts.title ?? ""), true, opts);
        return null;
      },
      "plugin:webview|get_all_webviews": () => this.labels().map((label) => ({ label, windowLabel: label })),
    };
  }

  private pathCommands(): Record<string, Handler> {
    return {
      "plugin:path|resolve_directory": (_win, { directory }) => {
        if (directory === "AppData") return this.appData;
        if (typeof directory === "string" && OTHER_DIRECTORIES.has(directory)) return posix.join(this.home, directory);
        throw new Error(`cannot resolve directory: ${String(directory)}`);
      },
      "plugin:path|join": (_win, { paths }) => posix.join(...(paths as string[])),
    };
  }
}

const OTHER_DIRECTORIES = new Set(
  "AppConfig AppLocalData AppCache AppLog Data LocalData Config Cache Home Desktop Document Download Picture Audio Video Public Template Temp Runtime Font".split(
    " ",
  ),
);

/** Each file command checks its path against the call's scopes first, then acts on the real folder. */
function fileCommands(vars: Record<string, string>): Record<string, Handler> {
  const scoped =
    (action: (path: string, args: Record<string, unknown>) => Promise<unknown>): Handler =>
    async (_win, args, scopes) => {
      const given = String(args.path ?? "");
      const checked = checkScopedPath(given, scopes, vars);
      if (checked.error !== undefined) throw new Error(checked.error);
      try {
        return await action(checked.path, args);
      } catch (e) {
        throw files.systemError(e, given);
      }
    };
  return {
    "plugin:fs|exists": scoped((path) => files.exists(path)),
    "plugin:fs|read_text_file": scoped(async (path) => {
      const text = await files.readText(path);
      if (text === null) throw new Error(`invalid UTF-8 in file: ${path}`);
      return text;
    }),
    "plugin:fs|read_file": scoped((path) => files.readBytes(path)),
    "plugin:fs|write_text_file": scoped(async (path, { contents }) => {
      await files.writeAtomic(path, new TextEncoder().encode(String(contents ?? "")));
      return null;
    }),
    "plugin:fs|write_file": scoped(async (path, { data }) => {
      await files.writeAtomic(path, Uint8Array.from((data ?? []) as number[]));
      return null;
    }),
    "plugin:fs|mkdir": scoped(async (path, { options }) => {
      await files.makeDirectory(path, Boolean((options as { recursive?: boolean } | undefined)?.recursive));
      return null;
    }),
  };
}

function eventName(value: unknown): string {
  const name = String(value ?? "");
  if (!NAME.test(name)) throw new Error(`invalid event name: ${name}`);
  return name;
}

function windowLabel(value: unknown): string {
  const label = String(value ?? "");
  if (!NAME.test(label)) throw new Error(`invalid label: ${label}`);
  return label;
}

// Everything crosses the shell as JSON, so a page never shares an object with the shell or another window.
function clone<T>(value: T): T {
  return value === undefined ? (null as T) : (JSON.parse(JSON.stringify(value)) as T);
}
