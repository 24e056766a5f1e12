// Which root a window shows, chosen once from its URL path (never its query) by plain prefix tests.

export type RootName = "startGroupChat" | "groupChat" | "chat" | "main";

/** Tested in this order; the first prefix that matches wins. */
export const ROUTES: readonly { prefix: string; root: RootName }[] = [
  { prefix: "/start-group-chat", root: "startGroupChat" },
  { prefix: "/group-chat", root: "groupChat" },
  { prefix: "/chat", root: "chat" },
];

export function selectRoot(pathname: string): RootName {
  return ROUTES.find((route) => pathname.startsWith(route.prefix))?.root ?? "main";
}
