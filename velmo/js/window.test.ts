import { afterEach, describe, expect, it } from "vitest";
import { Window, getAllWindows, getCurrentWindow } from "./window";
import { createWebviewWindow } from "./webviewWindow";
import { installShell, type FakeShell } from "./testing/shell";

let shell: FakeShell;
afterEach(() => shell?.dispose());

describe("closing", () => {
  it("runs the close-requested handler, then destroys the window", async () => {
    shell = installShell({ windows: ["main"] });
    const steps: string[] = [];
    await getCurrentWindow().onCloseRequested(async () => {
      steps.push("handler");
      await Promise.resolve();
      steps.push("handler done");
    });
    await shell.requestClose("main");
    await shell.settle();
    expect(steps).toEqual(["handler", "handler done"]);
    expect(shell.calls.map((c) => c.cmd).slice(-1)).toEqual(["plugin:window|destroy"]);
    expect(shell.labels()).toEqual([]);
  });

  it("keeps the window open when the handler calls preventDefault", async () => {
    shell = installShell({ windows: ["main"] });
    await getCurrentWindow().onCloseRequested((e) => e.preventDefault());
    await getCurrentWindow().close();
    await shell.settle();
    expect(shell.labels()).toEqual(["main"]);
    expect(shell.calls.some((c) => c.cmd === "plugin:window|destroy")).toBe(false);
  });

  it("still destroys the window when the handler throws", async () => {
    shell = installShell({ windows: ["main"] });
    const quiet = console.error;
    console.error = () => {};
    try {
      await getCurrentWindow().onCloseRequested(() => {
        throw new Error("broken handler");
      });
      await shell.requestClose("main");
      await shell.settle();
    } finally {
      console.error = quiet;
    }
    expect(shell.labels()).toEqual([]);
  });

  it("closes at once without a close-requested listener, also after the listener was removed", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    shell.as("chat-7");
    const unlisten = await getCurrentWindow().onCloseRequested(() => {});
    unlisten();
    await shell.settle();
    await getCurrentWindow().close();
    expect(shell.labels()).toEqual(["main"]);
  });

  it("a conversation window may close itself and query, but not destroy, show or focus", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    shell.as("chat-7");
    const me = getCurrentWindow();
    expect(me.label).toBe("chat-7");
    await expect(me.isFocused()).resolves.toBe(false);
    for (const [call, key] of [
      [() => me.destroy(), "destroy"],
      [() => me.show(), "show"],
      [() => me.setFocus(), "set_focus"],
      [() => me.requestUserAttention("critical"), "request_user_attention"],
    ] as const) {
      await expect(call()).rejects.toThrow(new Error(`Command plugin:window|${key} not allowed by ACL`));
    }
    await me.close();
    expect(shell.labels()).toEqual(["main"]);
  });

  it("destroying the main window closes every other window and ends the application", async () => {
    shell = installShell({ windows: ["main", "chat-7", "group-g"] });
    await getCurrentWindow().destroy();
    expect(shell.labels()).toEqual([]);
    expect(shell.quit).toBe(true);
  });

  it("the close and focus events are the current window's own", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    shell.as("chat-7");
    const main = await Window.getByLabel("main");
    await expect(main!.onFocusChanged(() => {})).rejects.toThrow(/only available for the current window/);
    await expect(main!.onCloseRequested(() => {})).rejects.toThrow(/only available for the current window/);
  });
});

describe("windows by label", () => {
  it("finds open windows, shows and focuses one, and reports focus changes to the windows concerned", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    const seen: string[] = [];
    await getCurrentWindow().onFocusChanged((e) => seen.push(`main ${e.payload}`));
    shell.as("chat-7");
    await getCurrentWindow().onFocusChanged((e) => seen.push(`chat ${e.payload}`));
    shell.as("main");

    expect((await getAllWindows()).map((w) => w.label)).toEqual(["main", "chat-7"]);
    await expect(Window.getByLabel("chat-8")).resolves.toBeNull();
    const chat = (await Window.getByLabel("chat-7"))!;
    shell.focus("main");
    await chat.show();
    await chat.setFocus();
    await shell.settle();
    await expect(chat.isFocused()).resolves.toBe(true);
    await expect(getCurrentWindow().isFocused()).resolves.toBe(false);
    expect(seen).toEqual(["main true", "main false", "chat true"]);
  });

  it("sets and clears the attention request; an unknown label fails with the shell's text", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    const chat = new Window("chat-7");
    await chat.requestUserAttention("critical");
    expect(shell.window("chat-7")!.attention).toBe("critical");
    await chat.requestUserAttention(null);
    expect(shell.window("chat-7")!.attention).toBeNull();
    await expect(new Window("chat-9").show()).rejects.toThrow(new Error("window not found: chat-9"));
  });
});

describe("createWebviewWindow", () => {
  const options = { url: "/chat?buddy=7", title: "Ann – OLVA", width: 420, height: 560, resizable: true, minWidth: 320 };

  it("resolves once the window exists, with the options the shell was given", async () => {
    shell = installShell();
    const win = await createWebviewWindow("chat-7", options);
    expect(win.label).toBe("chat-7");
    expect(shell.labels()).toEqual(["main", "chat-7"]);
    expect(shell.window("chat-7")!.options).toEqual({ label: "chat-7", ...options });
    expect(shell.window("chat-7")!.url).toBe("/chat?buddy=7");
  });

  it("rejects when the label is taken or invalid, or the caller may not create windows", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    await expect(createWebviewWindow("chat-7", options)).rejects.toThrow(/chat-7/);
    await expect(createWebviewWindow("chat 8", options)).rejects.toThrow(new Error("invalid label: chat 8"));
    shell.as("chat-7");
    await expect(createWebviewWindow("chat-8", options)).rejects.toThrow(
      new Error("Command plugin:webview|create_webview_window not allowed by ACL"),
    );
    expect(shell.labels()).toEqual(["main", "chat-7"]);
  });
});
