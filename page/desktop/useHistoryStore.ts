import { useState } from "react";
import { createHistoryStore, type HistoryStore } from "./historyStore";

/** One store for the life of the calling component, with the getters it was given first. */
export function useHistoryStore(getOwnerId: () => number, getLegacyOwnerId: () => number): HistoryStore {
  const [store] = useState(() => createHistoryStore({ getOwnerId, getLegacyOwnerId }));
  return store;
}
