import { describe, expect, it } from "vitest";
import { deviceIcon, dot, presenceColor, presenceLabelKey, presenceRank } from "./presence";

describe("presence display", () => {
  it.each([
    ["online", "#34c759", "🟢", 0, "buddies.status.online"],
    ["away", "#ffe100", "🟡", 1, "buddies.status.away"],
    ["busy", "#ff3b30", "🔴", 2, "buddies.status.busy"],
    ["offline", "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
    ["Online", "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
    ["invisible", "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
    ["toString", "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
    [undefined, "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
    [42, "#94a3b8", "\u26AA\uFE0F", 3, "buddies.status.offline"],
  ])("shows %j", (state, color, mark, rank, labelKey) => {
    expect([presenceColor(state), dot(state), presenceRank(state), presenceLabelKey(state)]).toEqual([color, mark, rank, labelKey]);
  });

  it.each([
    ["web", "🌐"],
    ["desktop", ""],
    ["phone", ""],
    [undefined, ""],
  ])("marks the device %j with %j", (device, icon) => {
    expect(deviceIcon(device)).toBe(icon);
  });
});
