import { Fragment, type ReactNode } from "react";
import type { TextPart } from "./textParts";

export interface IsolatedTextProps {
  parts: readonly TextPart[];
  /** How a piece of text is shown (links, emoticons); plain text when absent. */
  render?: (text: string) => ReactNode;
}

/** A sentence whose values are each isolated, so that a direction override in one stays inside it. */
export function IsolatedText({ parts, render = (text) => text }: IsolatedTextProps) {
  return (
    <>
      {parts.map((part, i) => (part.isValue ? <bdi key={i}>{render(part.text)}</bdi> : <Fragment key={i}>{render(part.text)}</Fragment>))}
    </>
  );
}
