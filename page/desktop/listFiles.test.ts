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
});
