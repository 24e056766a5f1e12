// The account the earlier versions' per-buddy history files (A/history/<buddy>.json) belong to, kept
// beside them in A/history/legacy-owner.json as {"userId": n} as well as in the settings: a damaged or
// deleted settings file must not make the next account to sign in their owner.
import { exists, readTextFile } from "@velmo/fs";
import { fileInFolder, isRecord, writeJson } from "./appFolder";

const ownerFile = () => fileInFolder(["history"], "legacy-owner.json");

/** The recorded owner; 0 when none is recorded or the record cannot be read. */
export async function readLegacyOwner(): Promise<number> {
  try {
    const path = await ownerFile();
    if (!(await exists(path))) return 0;
    const parsed: unknown = JSON.parse(await readTextFile(path));
    const id = Number(isRecord(parsed) ? parsed.userId : undefined);
    return Number.isSafeInteger(id) && id > 0 ? id : 0;
  } catch {
    return 0;
  }
}

/** Records the owner; the caller records only while none is, since the files change hands never. */
export async function recordLegacyOwner(userId: number): Promise<void> {
  await writeJson(await ownerFile(), { userId });
}
