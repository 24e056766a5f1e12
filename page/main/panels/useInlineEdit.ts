import { useState } from "react";

/** What a commit of `draft` over `value` hands on: the trimmed draft, or null when it changes nothing. */
export function committedText(draft: string, value: string): string | null {
  const next = draft.trim();
  return next === value.trim() ? null : next;
}

export interface InlineEdit {
  isEditing: boolean;
  setIsEditing: (editing: boolean) => void;
  /** The text being edited; reads as the current value while not editing. */
  draft: string;
  setDraft: (draft: string) => void;
}

export function useInlineEdit(value: string): InlineEdit {
  const [isEditing, setIsEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  return { isEditing, setIsEditing, draft: isEditing ? draft : value, setDraft };
}
