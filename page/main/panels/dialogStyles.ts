import type { CSSProperties } from "react";

/** The one-line text field of the dialogs. */
export const textFieldStyle: CSSProperties = {
  display: "block",
  width: "100%",
  boxSizing: "border-box",
  fontSize: 14,
  padding: "7px 10px",
  border: "1px solid #cfd8ea",
  borderRadius: 8,
};
