import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "../core";
import cases from "../../core/tests/grant_cases.json";
import { installShell, type FakeShell } from "./shell";

// The same expected cells as the native grant tests: the double cannot drift from the shell.
interface GrantCase {
  key: string;
  window: string;
  local: boolean;
  allowed: boolean;
}

let shell: FakeShell | undefined;
afterEach(() => shell?.dispose());

const refusal = (key: string) => `Command ${key} not allowed by ACL`;
// Arguments that make every granted command fail harmlessly after the grant check, or do nothing.
const harmless = { label: "no-such-window", path: "", target: "", event: "" };

async function outcome(key: string): Promise<string> {
  return invoke(key, harmless).then(
    () => "ran",
    (e: Error) => e.message,
  );
}

describe("the grant table in the double", () => {
  const callers = new Map<string, GrantCase[]>();
  for (const c of (cases as { cases: GrantCase[] }).cases) {
    const caller = `${c.window} ${c.local ? "local" : "remote"}`;
    callers.set(caller, [...(callers.get(caller) ?? []), c]);
  }

  it.each([...callers])("decides every key for %s as the shell does", async (_caller, list) => {
    shell = installShell({ windows: [{ label: list[0]!.window, local: list[0]!.local }] });
    const wrong: string[] = [];
    for (const c of list) {
      const got = await outcome(c.key);
      const refused = got === refusal(c.key);
      if (refused === c.allowed) wrong.push(`${c.key}: expected ${c.allowed ? "allowed" : "refused"}, got ${got}`);
    }
    expect(wrong).toEqual([]);
  });

  it("refuses keys the table does not hold, even for the main window", async () => {
    shell = installShell();
    for (const key of ["plugin:fs|remove", "plugin:shell|open", "plugin:window|set_title"]) {
      await expect(outcome(key)).resolves.toBe(refusal(key));
    }
  });
});
