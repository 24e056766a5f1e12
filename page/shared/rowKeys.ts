/**
 * A React key for each line of a list whose lines may share an id (two nudges within one millisecond, a
 * member who leaves, joins and leaves within one second): the id with the number of earlier lines that
 * carry it. Keys are unique, so the rows drawn are exactly the lines, and a line keeps its key while
 * other lines come and go after it.
 */
export function rowKeys(lines: readonly { id: string }[]): string[] {
  const seen = new Map<string, number>();
  return lines.map(({ id }) => {
    const n = seen.get(id) ?? 0;
    seen.set(id, n + 1);
    // The count goes first and holds no ":", so no two pairs make the same key.
    return `${n}:${id}`;
  });
}
