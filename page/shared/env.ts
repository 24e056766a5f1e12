/** The keys of the build-time record that the page reads. */
export interface BuildEnv {
  MODE?: string;
  BUILD_HTTP_BASE?: string;
  BUILD_WS_URL?: string;
  DEFAULT_HTTP_BASE?: string;
}

type EnvKey = keyof BuildEnv;

/**
 * One key of the build record, or undefined. The build always carries every key and writes "" for a
 * setting that was not given, so an empty text reads as absent here.
 */
export function readEnv(key: EnvKey): string | undefined {
  try {
    const value = (__OLVA_BUILD__ as BuildEnv)[key];
    return typeof value === "string" && value !== "" ? value : undefined;
  } catch {
    return undefined;
  }
}
