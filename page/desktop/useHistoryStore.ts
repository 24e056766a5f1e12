import { useState } from "react";
import { createHistoryStore, type HistoryStore } from "./historyStore";

/** One store for the life of the calling component, with the owner getter it was given first. */
export function useHistoryStore(getOwnerId: () => number): HistoryStore {
  const [store] = useState(() => createHistoryStore({ getOwnerId }));
  return store;
}
