import { beforeAll, describe, expect, it } from "vitest";
import { toUserErrorMessage, type UserErrorOptions } from "./errors";
import { i18n, initI18n } from "./i18n";

const lowercase = (length: number) => "x".repeat(length);

// [failure, options, English, Danish]; null means the text is shown unchanged in both languages.
const cases: [unknown, UserErrorOptions, string | null, string | null][] = [
  ["missing token", {}, "Your session has expired. Please log in again.", "Din session er udløbet. Log ind igen."],
  [new Error("ws 1008 Bad Token"), {}, "Your session has expired. Please log in again.", "Din session er udløbet. Log ind igen."],
  [{ message: "ws policy" }, {}, "Your session has expired. Please log in again.", "Din session er udløbet. Log ind igen."],
  [
    new TypeError("Load failed"),
    { actionKey: "actions.fetchBuddyList" },
    "Can’t connect to the server to fetch the buddy list. Check your network and try again.",
    "Kan ikke forbinde til serveren for at hente buddy-listen. Tjek netværk og prøv igen.",
  ],
  ["Failed to fetch", {}, "Can’t connect to the server. Check your network and try again.", "Kan ikke forbinde til serveren. Tjek netværk og prøv igen."],
  [
    "request timed out",
    { action: "update display name" },
    "The connection took too long while trying to update display name. Try again.",
    "Forbindelsen tog for lang tid, mens vi prøvede at update display name. Prøv igen.",
  ],
  ["Timeout", {}, "The connection took too long. Try again.", "Forbindelsen tog for lang tid. Prøv igen."],
  ["503 Service Unavailable", {}, "The server is having problems right now. Try again soon.", "Serveren har problemer lige nu. Prøv igen om lidt."],
  ["GET /buddies failed: 502 x", {}, "The server is having problems right now. Try again soon.", "Serveren har problemer lige nu. Prøv igen om lidt."],
  ["401 Unauthorized", {}, "You don’t have access (log in again and try).", "Du har ikke adgang (log ind igen og prøv)."],
  ["403 nope", {}, "You don’t have access (log in again and try).", "Du har ikke adgang (log ind igen og prøv)."],
  ["404 Not Found", {}, null, null],
  ["Error 5030", {}, null, null],
  ["x4010", {}, null, null],
  [lowercase(160), {}, null, null],
  ["404 NOT FOUND", {}, "Something went wrong. Try again.", "Der gik noget galt. Prøv igen."],
  ["Avatar must be a PNG or JPEG", {}, "Something went wrong. Try again.", "Der gik noget galt. Prøv igen."],
  [lowercase(161), { actionKey: "actions.login" }, "Something went wrong while trying to log in. Try again.", "Der gik noget galt, da vi prøvede at logge ind. Prøv igen."],
  ["", {}, "Something went wrong. Try again.", "Der gik noget galt. Prøv igen."],
  [null, { actionKey: "actions.leaveGroup" }, "Something went wrong while trying to leave the group. Try again.", "Der gik noget galt, da vi prøvede at forlade gruppen. Prøv igen."],
  [503, {}, "Something went wrong. Try again.", "Der gik noget galt. Prøv igen."],
];

describe("user error messages", () => {
  beforeAll(() => {
    initI18n("en");
  });

  it.each(cases)("%j with %j", async (failure, options, english, danish) => {
    const shown = typeof failure === "string" ? failure : String((failure as { message?: string })?.message ?? "");
    await i18n.changeLanguage("en");
    expect(toUserErrorMessage(failure, options)).toBe(english ?? shown);
    await i18n.changeLanguage("da");
    expect(toUserErrorMessage(failure, options)).toBe(danish ?? shown);
  });

  it("strips request prefixes once each, in method order", async () => {
    await i18n.changeLanguage("en");
    expect(toUserErrorMessage("GET /buddies failed: POST /x failed:  the buddy is gone ")).toBe("the buddy is gone");
    // A method earlier in the order is not removed again behind a later one.
    expect(toUserErrorMessage("post /a failed: get /b failed: gone")).toBe("get /b failed: gone");
  });

  it("reads the text of any object that turns into one", async () => {
    await i18n.changeLanguage("en");
    expect(toUserErrorMessage({ toString: () => "the server went away" })).toBe("the server went away");
  });
});
