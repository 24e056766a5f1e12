/// <reference types="vite/client" />

/** The build-time record injected by vite.config.ts. */
declare const __OLVA_BUILD__: {
  MODE: string;
  BUILD_HTTP_BASE: string;
  BUILD_WS_URL: string;
  DEFAULT_HTTP_BASE: string;
};
