import { describe, expect, expectTypeOf, it } from "vitest";
import { WINDOW_EVENTS, type WindowEventName, type WindowEventPayloads } from "./windowEvents";

const names: string[] = Object.values(WINDOW_EVENTS);

describe("window event names", () => {
  it("are distinct and made only of what the shell's bus accepts", () => {
    expect(new Set(names).size).toBe(names.length);
    for (const name of names) expect(name).toMatch(/^[A-Za-z0-9\-/:_]+$/);
  });

  it("each have one payload type", () => {
    expectTypeOf<keyof WindowEventPayloads>().toEqualTypeOf<WindowEventName>();
  });
});
