// A sentence cut where its named values stand, so that a view can isolate each value (a name with a
// direction override must not reorder the words around it).

export interface TextPart {
  text: string;
  /** One of the values put into the sentence, as opposed to the sentence's own words. */
  isValue: boolean;
}

const MARK = "\u0000";
const MARKED = /\u0000([^\u0000]*)\u0000/;

/**
 * The parts of the sentence that `build` makes from `values`, in order. `build` is given placeholders
 * in place of the values (for a translation's interpolation); the values themselves never pass through
 * it, so nothing in a value can be taken for a placeholder.
 */
export function textParts<K extends string>(build: (values: Record<K, string>) => string, values: Record<K, string>): TextPart[] {
  const placeholders = Object.fromEntries(Object.keys(values).map((key) => [key, `${MARK}${key}${MARK}`])) as Record<K, string>;
  return build(placeholders)
    .split(MARKED)
    .flatMap((piece, i): TextPart[] => {
      if (i % 2 === 1) return [{ text: values[piece as K] ?? "", isValue: true }];
      return piece ? [{ text: piece, isValue: false }] : [];
    });
}
