import i18next from "i18next";
import { describe, expect, it } from "vitest";
import type { GroupSystemInfo } from "./groupMessages";
import { systemLineParts } from "./systemText";

const systemLineText = (...args: Parameters<typeof systemLineParts>) =>
  systemLineParts(...args).map((part) => part.text).join("");

async function translator(resources: Record<string, unknown>) {
  const instance = i18next.createInstance();
  await instance.init({ lng: "xx", resources: { xx: { translation: resources } }, interpolation: { escapeValue: false } });
  return instance.t;
}

const line = (kind: string, extra: Partial<GroupSystemInfo> = {}) => ({ kind, userName: "Ann", ...extra }) as GroupSystemInfo;

describe("systemLineText", () => {
  it.each([
    [line("joined"), "Ann was added to the group"],
    [line("left", { reason: "disconnected" }), "Ann went offline"],
    [line("left", { reason: "left" }), "Ann left the group"],
    [line("left"), "Ann left the group"],
    [line("online"), "Ann is now online"],
    [line("renamed", { newName: "Fun <b>" }), 'Ann renamed the chat to "Fun <b>"'],
    [line("renamed"), 'Ann renamed the chat to ""'],
    [line("mystery"), ""],
  ])("falls back to the literal text for %j", async (system, expected) => {
    expect(systemLineText(await translator({}), system)).toBe(expected);
  });

  it("uses the translation with the names filled in", async () => {
    const t = await translator({
      groupChat: { systemWentOffline: "{{name}} gik offline", systemRenamed: '{{name}} omdøbte til "{{newName}}"', systemLeft: "" },
    });
    expect(systemLineText(t, line("left", { reason: "disconnected" }))).toBe("Ann gik offline");
    expect(systemLineText(t, line("renamed", { newName: "Sjov & ballade" }))).toBe('Ann omdøbte til "Sjov & ballade"');
    // An empty translation shows the fallback.
    expect(systemLineText(t, line("left"))).toBe("Ann left the group");
  });

  it("marks the names as values, also when a name looks like a placeholder", async () => {
    const t = await translator({ groupChat: { systemRenamed: '{{name}} omdøbte til "{{newName}}"' } });
    expect(systemLineParts(t, line("renamed", { userName: "{{newName}}", newName: "\u202eFun" }))).toEqual([
      { text: "{{newName}}", isValue: true },
      { text: ' omdøbte til "', isValue: false },
      { text: "\u202eFun", isValue: true },
      { text: '"', isValue: false },
    ]);
  });
});
