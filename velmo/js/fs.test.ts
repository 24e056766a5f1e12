import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join as joinPath } from "node:path";
import { exists, mkdir, readFile, readTextFile, writeFile, writeTextFile } from "./fs";
import { appDataDir, join } from "./path";
import { installShell, type FakeShell } from "./testing/shell";

let shell: FakeShell;
let outside: string;
beforeEach(() => {
  outside = mkdtempSync(joinPath(tmpdir(), "velmo-outside-"));
});
afterEach(() => {
  shell?.dispose();
  rmSync(outside, { recursive: true, force: true });
});

describe("files in the application-data folder", () => {
  it("creates the folders on a first run and round-trips text, 0700 folders and 0600 files", async () => {
    shell = installShell();
    const base = await appDataDir();
    expect(base).toBe(shell.appData);
    expect(existsSync(base)).toBe(false);
    const folder = await join(base, "OLVA", "history");
    const file = await join(folder, "x.json");
    await expect(exists(file)).resolves.toBe(false);
    await mkdir(folder, { recursive: true });
    await mkdir(folder, { recursive: true });
    await writeTextFile(file, "æøå 😀\n{}");
    await expect(readTextFile(file)).resolves.toBe("æøå 😀\n{}");
    await expect(exists(file)).resolves.toBe(true);
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    expect(statSync(file).mode & 0o777).toBe(0o600);
  });

  it("replaces a file whole and leaves no temporary file beside it", async () => {
    shell = installShell();
    const folder = await join(await appDataDir(), "OLVA");
    await mkdir(folder, { recursive: true });
    const file = await join(folder, "settings.json");
    await writeTextFile(file, "a much longer first content");
    await writeTextFile(file, "short");
    expect(readFileSync(file, "utf8")).toBe("short");
    expect(readdirSync(folder)).toEqual(["settings.json"]);
  });

  it.each([
    ["over the binary IPC path", true],
    ["as a JSON array of bytes when that path cannot be reached", false],
  ])("writes bytes %s", async (_how, binaryIpc) => {
    shell = installShell({ binaryIpc });
    const folder = await join(await appDataDir(), "OLVA", "attachments");
    await mkdir(folder, { recursive: true });
    const file = await join(folder, "ab.png");
    const bytes = new Uint8Array([0, 1, 127, 128, 255]);
    await writeFile(file, bytes);
    expect([...readFileSync(file)]).toEqual([0, 1, 127, 128, 255]);
    await expect(readFile(file)).resolves.toEqual(bytes);
    const writes = shell.calls.filter((c) => c.cmd === "plugin:fs|write_file");
    expect(writes.map((c) => c.binary ?? false)).toEqual(binaryIpc ? [true] : [false]);
  });

  it("reports system failures with the system's text and the path as given", async () => {
    shell = installShell();
    const missing = await join(await appDataDir(), "OLVA", "none.json");
    await expect(readTextFile(missing)).rejects.toThrow(
      new Error(`No such file or directory (os error 2): ${missing}`),
    );
    await expect(mkdir(await join(missing, "deeper"))).rejects.toThrow(/^No such file or directory \(os error 2\)/);
    await mkdir(await join(await appDataDir(), "OLVA"), { recursive: true });
    const latin1 = await join(await appDataDir(), "OLVA", "latin1.txt");
    await writeFile(latin1, new Uint8Array([0x62, 0xe6, 0x72]));
    await expect(readTextFile(latin1)).rejects.toThrow(new Error(`invalid UTF-8 in file: ${latin1}`));
  });
});

describe("the path scope", () => {
  function refusedPaths(appData: string): [string, string][] {
    mkdirSync(joinPath(appData, "OLVA"), { recursive: true });
    symlinkSync(outside, joinPath(appData, "OLVA", "link"));
    symlinkSync(joinPath(outside, "missing.json"), joinPath(appData, "OLVA", "dangling"));
    return [
      ["the folder itself", appData],
      ["a dangling link, whose end is unknown", joinPath(appData, "OLVA", "dangling")],
      ["a file outside", joinPath(outside, "x.json")],
      ["an escape with ..", joinPath(appData, "OLVA", "..", "..", "x.json")],
      ["a link inside that points out", joinPath(appData, "OLVA", "link", "x.json")],
      ["a folder whose name only begins like it", `${appData}-other/x.json`],
      ["a relative path", "OLVA/x.json"],
      ["a NUL byte", joinPath(appData, "OLVA", "x\0.json")],
    ];
  }

  it("refuses every file command outside the folder with the path as given, and touches nothing", async () => {
    shell = installShell();
    for (const [what, path] of refusedPaths(shell.appData)) {
      const refusal = new Error(`forbidden path: ${path}`);
      await expect(writeTextFile(path, "x"), what).rejects.toThrow(refusal);
      await expect(writeFile(path, new Uint8Array([1])), what).rejects.toThrow(refusal);
      await expect(readTextFile(path), what).rejects.toThrow(refusal);
      await expect(readFile(path), what).rejects.toThrow(refusal);
      await expect(exists(path), what).rejects.toThrow(refusal);
      await expect(mkdir(path, { recursive: true }), what).rejects.toThrow(refusal);
    }
    expect(readdirSync(outside)).toEqual([]);
    expect(existsSync(`${shell.appData}-other`)).toBe(false);
  });

  it("a refusal over the binary path is final: it is not sent again as a JSON array", async () => {
    shell = installShell();
    writeFileSync(joinPath(outside, "keep"), "kept");
    await expect(writeFile(joinPath(outside, "keep"), new Uint8Array([1]))).rejects.toThrow(/^forbidden path: /);
    expect(shell.calls.filter((c) => c.cmd === "plugin:fs|write_file")).toHaveLength(1);
    expect(readFileSync(joinPath(outside, "keep"), "utf8")).toBe("kept");
  });

  it("a window other than main may not use files or paths at all", async () => {
    shell = installShell({ windows: ["main", "chat-7"] });
    const file = joinPath(shell.appData, "OLVA", "settings.json");
    shell.as("chat-7");
    await expect(readTextFile(file)).rejects.toThrow(new Error("Command plugin:fs|read_text_file not allowed by ACL"));
    await expect(writeFile(file, new Uint8Array([1]))).rejects.toThrow(
      new Error("Command plugin:fs|write_file not allowed by ACL"),
    );
    await expect(appDataDir()).rejects.toThrow(new Error("Command plugin:path|resolve_directory not allowed by ACL"));
  });
});
