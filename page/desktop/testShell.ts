// For the desktop tests: the shell double with its "$APPDATA" in a fresh temporary folder, and
// ways to look at what landed on disk.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { installShell, type FakeShell, type ShellOptions } from "@velmo/testing/shell";

export interface DesktopShell extends FakeShell {
  /** The absolute path of A/<parts>, A being the application's folder. */
  file(...parts: string[]): string;
  readJson(...parts: string[]): unknown;
  /** Puts a file under A as an earlier run left it: text or bytes as given, anything else as JSON. */
  seed(parts: string[], content: unknown): void;
  /** The text writes of one file so far, in order. */
  writesOf(...parts: string[]): string[];
}

export function installDesktopShell(options: Omit<ShellOptions, "appData"> = {}): DesktopShell {
  const shell = installShell(options) as DesktopShell;
  shell.file = (...parts) => join(shell.appData, "OLVA", ...parts);
  shell.readJson = (...parts) => JSON.parse(readFileSync(shell.file(...parts), "utf8"));
  shell.seed = (parts, content) => {
    const path = shell.file(...parts);
    mkdirSync(dirname(path), { recursive: true });
    const raw = typeof content === "string" || ArrayBuffer.isView(content);
    writeFileSync(path, raw ? (content as string | Uint8Array) : JSON.stringify(content, null, 2));
  };
  shell.writesOf = (...parts) => {
    const path = shell.file(...parts);
    return shell.calls
      .filter((c) => c.cmd === "plugin:fs|write_text_file" && c.args.path === path)
      .map((c) => String(c.args.contents));
  };
  return shell;
}
