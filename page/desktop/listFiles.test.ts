import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fileInFolder } from "./appFolder";
import { KEPT_LISTS, ListFiles, WRITE_DELAY_MS, type ListPlace } from "./listFiles";
import { installDesktopShell, type DesktopShell } from "./testShell";

let shell: DesktopShell;
let files: ListFiles<string>;

beforeEach(() => {
  vi.useFakeTimers();
  shell = installDesktopShell();
  files = new ListFiles<string>();
});
afterEach(() => {
  shell.dispose();
  vi.useRealTimers();
});

const place = (n: number): ListPlace => ({ key: `k${n}`, path: () => fileInFolder(["lists"], `${n}.json`) });
const range = (n: number) => Array.from({ length: n }, (_, i) => i);

/** Lets timers (delayed writes, the drop of unused lists) fire and the file calls land. */
async function settle() {
  await shell.settle();
  await vi.advanceTimersByTimeAsync(WRITE_DELAY_MS);
  await shell.settle();
  await vi.advanceTimersByTimeAsync(0);
}

describe("lists kept in memory", () => {
  it("keeps the most recently used lists; one dropped is read again from its file when next needed", async () => {
    for (const n of range(KEPT_LISTS + 1)) shell.seed(["lists", `${n}.json`], [`old ${n}`]);
    await files.load(place(0));
    await files.load(place(1));
    await files.load(place(0)); // list 1 is now the least recently used
    for (const n of range(KEPT_LISTS + 1).slice(2)) await files.load(place(n));
    await settle();

    shell.seed(["lists", "0.json"], ["new 0"]);
    shell.seed(["lists", "1.json"], ["new 1"]);
    expect(await files.load(place(0))).toEqual(["old 0"]);
    expect(await files.load(place(1))).toEqual(["new 1"]);
  });

  it("drops no list whose change is not yet written: every change reaches its file", async () => {
    const count = KEPT_LISTS * 2;
    for (const n of range(count)) {
      await files.modify(place(n), (list) => [...list, `entry ${n}`]);
      files.scheduleWrite(place(n));
      await vi.advanceTimersByTimeAsync(0);
    }
    await settle();
    for (const n of range(count)) expect(shell.readJson("lists", `${n}.json`)).toEqual([`entry ${n}`]);

    // Written, they may go: the first ones are read again from their files.
    await vi.runOnlyPendingTimersAsync();
    shell.seed(["lists", "0.json"], ["changed on disk"]);
    expect(await files.load(place(0))).toEqual(["changed on disk"]);
  });

  it("keeps a change whose write failed until a later write carries it, however many lists come and go", async () => {
    let diskFull = true;
    const stop = shell.intercept("plugin:fs|write_text_file", (_args, { next }) => {
      if (diskFull) throw new Error("No space left on device");
      return next();
    });
    await files.modify(place(0), (list) => [...list, "X"]);
    files.scheduleWrite(place(0));
    await settle();
    for (const n of range(KEPT_LISTS * 2).slice(1)) await files.load(place(n));
    await settle();
    await vi.runOnlyPendingTimersAsync();

    diskFull = false;
    await files.modify(place(0), (list) => [...list, "Y"]);
    files.scheduleWrite(place(0));
    await settle();
    expect(shell.readJson("lists", "0.json")).toEqual(["X", "Y"]);
    stop();
  });

  it("drops no list while its write is in flight", async () => {
    const held: (() => void)[] = [];
    const stop = shell.intercept(
      "plugin:fs|write_text_file",
      (_args, { next }) => new Promise((resolve, reject) => held.push(() => next().then(resolve, reject))),
    );
    await files.modify(place(0), (list) => [...list, "X"]);
    files.scheduleWrite(place(0));
    await vi.waitFor(() => expect(held).toHaveLength(1));
    for (const n of range(KEPT_LISTS * 2).slice(1)) await files.load(place(n));
    await vi.runOnlyPendingTimersAsync();
    stop();

    // Changed again before the first write has landed: the next write carries both.
    await files.modify(place(0), (list) => [...list, "Y"]);
    files.scheduleWrite(place(0));
    for (const release of held.splice(0)) release();
    await settle();
    expect(shell.readJson("lists", "0.json")).toEqual(["X", "Y"]);
  });

  it("keeps a change made while a write was in flight as unwritten: a later failed write does not let it go", async () => {
    let mode: "hold" | "fail" | "pass" = "hold";
    const held: (() => void)[] = [];
    const stop = shell.intercept("plugin:fs|write_text_file", (_args, { next }) => {
      if (mode === "fail") throw new Error("No space left on device");
      if (mode === "pass") return next();
      return new Promise((resolve, reject) => held.push(() => next().then(resolve, reject)));
    });
    await files.modify(place(0), (list) => [...list, "X"]);
    files.scheduleWrite(place(0));
    await vi.waitFor(() => expect(held).toHaveLength(1));
    // Not in the write that is on its way.
    await files.modify(place(0), (list) => [...list, "Y"]);
    files.scheduleWrite(place(0));
    mode = "fail";
    for (const release of held.splice(0)) release();
    await settle();
    for (const n of range(KEPT_LISTS * 2).slice(1)) await files.load(place(n));
    await settle();
    await vi.runOnlyPendingTimersAsync();

    mode = "pass";
    await files.modify(place(0), (list) => [...list, "Z"]);
    files.scheduleWrite(place(0));
    await settle();
    expect(shell.readJson("lists", "0.json")).toEqual(["X", "Y", "Z"]);
    stop();
  });
});
