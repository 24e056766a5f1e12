// Base directories as the shell resolves them, and path joining.
import { invoke } from "./core";

export const BaseDirectory = {
  AppData: "AppData",
  AppConfig: "AppConfig",
  AppLocalData: "AppLocalData",
  AppCache: "AppCache",
  AppLog: "AppLog",
  Data: "Data",
  LocalData: "LocalData",
  Config: "Config",
  Cache: "Cache",
  Home: "Home",
  Desktop: "Desktop",
  Document: "Document",
  Download: "Download",
  Picture: "Picture",
  Audio: "Audio",
  Video: "Video",
  Public: "Public",
  Template: "Template",
  Temp: "Temp",
  Runtime: "Runtime",
  Font: "Font",
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

export function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory });
}

/** The application-data folder: the desktop's data directory joined with the application identifier. */
export function appDataDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppData);
}

/** Joins and normalises, as the shell does. */
export function join(...paths: string[]): Promise<string> {
  return invoke<string>("plugin:path|join", { paths });
}
