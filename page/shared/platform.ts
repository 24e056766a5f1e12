/** The adapter's key/value store. */
export interface PlatformStorage {
  getJSON<T = unknown>(key: string): Promise<T | null>;
  setJSON(key: string, value: unknown): Promise<void>;
  listKeys(): Promise<string[]>;
  remove(key: string): Promise<void>;
}

/** The shell services the shared core may use; the page entry registers the desktop one. */
export interface PlatformAdapter {
  convertAssetUrl?: (path: string) => string;
  emit: (event: string, payload: Record<string, unknown>) => Promise<void>;
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<() => void>;
  getStorage?: (key: string) => Promise<string | null>;
  setStorage?: (key: string, value: string) => Promise<void>;
  openChatWindow?: (buddy: { userId: number; displayName: string }, ownName?: string) => void;
  closeChatWindow?: (userId: number) => void;
  playSound?: (name: string) => void;
  isDesktopShell?: boolean;
  isWeb?: boolean;
  storage?: PlatformStorage;
}

let registered: PlatformAdapter | null = null;

export function setPlatformAdapter(adapter: PlatformAdapter): void {
  registered = adapter;
}

export function getPlatform(): PlatformAdapter {
  if (!registered) {
    throw new Error("Platform adapter not initialized. Call setPlatformAdapter() before using shared components.");
  }
  return registered;
}
