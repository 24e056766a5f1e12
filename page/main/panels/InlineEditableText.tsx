import { useEffect, useRef, type CSSProperties, type KeyboardEvent } from "react";
import { committedText, useInlineEdit } from "./useInlineEdit";

export interface InlineEditableTextProps {
  value: string;
  onCommit: (text: string) => void;
  placeholder: string;
  title?: string;
  prefix?: string;
}

const inputStyle: CSSProperties = {
  width: "100%",
  boxSizing: "border-box",
  fontSize: 12,
  border: "1px solid #ccc",
  borderRadius: 10,
  padding: "2px 8px",
};

/**
 * One line of text that turns into a field on a click, or on Enter or Space once reached with Tab; Enter
 * or leaving the field commits, Escape cancels. Ended from the keyboard, the focus goes back to the line.
 */
export function InlineEditableText({ value, onCommit, placeholder, title, prefix }: InlineEditableTextProps) {
  const { isEditing, setIsEditing, draft, setDraft } = useInlineEdit(value);
  const inputRef = useRef<HTMLInputElement>(null);
  const lineRef = useRef<HTMLDivElement>(null);
  // Set when Enter or Escape ends editing: the field is removed, and the keyboard user stays on the line.
  const refocus = useRef(false);
  // Enter ends editing, and removing the focused field may fire a blur as well: only the first ending counts.
  const editingRef = useRef(false);

  useEffect(() => {
    if (!isEditing) {
      if (refocus.current) lineRef.current?.focus();
      refocus.current = false;
      return;
    }
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [isEditing]);

  const start = () => {
    editingRef.current = true;
    setDraft(value);
    setIsEditing(true);
  };

  const finish = (commit: boolean) => {
    if (!editingRef.current) return;
    editingRef.current = false;
    setIsEditing(false);
    if (!commit) return;
    const next = committedText(draft, value);
    if (next !== null) onCommit(next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" && event.key !== "Escape") return;
    refocus.current = true;
    finish(event.key === "Enter");
  };

  const onLineKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault(); // Space would scroll the window
    start();
  };

  if (isEditing) {
    return (
      <input
        ref={inputRef}
        style={inputStyle}
        value={draft}
        placeholder={placeholder}
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={onKeyDown}
        onBlur={() => finish(true)}
      />
    );
  }

  const hasValue = value.trim() !== "";
  const lineStyle: CSSProperties = {
    fontSize: 12,
    color: "#5f5f63",
    opacity: hasValue ? 0.78 : 0.55,
    whiteSpace: "nowrap",
    overflow: "hidden",
    textOverflow: "ellipsis",
    maxWidth: 520,
    cursor: "text",
    userSelect: "none",
  };
  return (
    <div ref={lineRef} role="button" tabIndex={0} style={lineStyle} title={title ?? ""} onClick={start} onKeyDown={onLineKeyDown}>
      {prefix ?? ""}
      {hasValue ? value : placeholder}
    </div>
  );
}
