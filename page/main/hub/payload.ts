// Reading what another window sent: plain JSON, read field by field with the frames' readers, a
// missing number as 0 and a missing text as empty.
import type { Event } from "@velmo/event";

export { numberField as num, textField as text } from "../../shared/fields";

export function asObject(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

/** The payload of a cross-window event, as an object (an empty one for anything else). */
export const eventPayload = (event: Event<unknown>) => asObject(event.payload);

export const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
