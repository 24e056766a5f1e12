import { afterEach, describe, expect, it, vi } from "vitest";
import { getAllWindows, getCurrentWindow } from "@velmo/window";
import { installShell, type FakeShell } from "@velmo/testing/shell";
import { createAttention } from "./attention";

let shell: FakeShell;
afterEach(() => {
  vi.useRealTimers();
  shell.dispose();
});

function start() {
  shell = installShell({ windows: ["main", "chat-7"] });
  const attention = createAttention({ allWindows: getAllWindows, currentWindow: getCurrentWindow });
  const requests = () => shell.calls.filter((c) => c.cmd === "plugin:window|request_user_attention" && c.args.value === "critical");
  return { attention, requests };
}

describe("taskbar attention", () => {
  it("asks at most once per 1200 ms, on every window", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { attention, requests } = start();
    const t0 = Date.now();
    for (const at of [0, 500, 1300]) {
      vi.setSystemTime(t0 + at);
      await attention.request();
    }
    expect(requests().map((c) => c.args.label)).toEqual(["main", "chat-7", "main", "chat-7"]);
    expect(shell.window("chat-7")?.attention).toBe("critical");
  });

  it.each(["main", "chat-7"])("asks nothing while %s has the focus", async (label) => {
    const { attention, requests } = start();
    shell.focus(label);
    await attention.request();
    expect(requests()).toEqual([]);
  });

  it("clears the main window's request and starts the interval again", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const { attention, requests } = start();
    await attention.request();
    await attention.clear();
    expect(shell.window("main")?.attention).toBeNull();
    expect(shell.window("chat-7")?.attention).toBe("critical");
    await attention.request();
    expect(requests()).toHaveLength(4);
  });
});
