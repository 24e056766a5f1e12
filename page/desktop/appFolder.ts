// Where the desktop side keeps its files: the folder APP_NAME inside the application-data folder.
// Every path is resolved anew through the shell on each call; the shell creates nothing by itself.
import { appDataDir, join } from "@velmo/path";
import { mkdir, writeTextFile } from "@velmo/fs";
import { APP_NAME } from "../shared";

/** A path inside the application's folder (nothing is created). */
export async function appPath(...parts: string[]): Promise<string> {
  return join(await appDataDir(), APP_NAME, ...parts);
}

/** The path of `name` inside the folder `parts`, after creating that folder with its parents. */
export async function fileInFolder(parts: string[], name: string): Promise<string> {
  const folder = await appPath(...parts);
  await mkdir(folder, { recursive: true });
  return join(folder, name);
}

/** UTF-8 JSON with two blanks of indentation and no trailing newline; absent values are left out. */
export function jsonText(value: unknown): string {
  return JSON.stringify(value, null, 2);
}

export function writeJson(path: string, value: unknown): Promise<void> {
  return writeTextFile(path, jsonText(value));
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
