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

/** The main window's error banner, also drawn above the add-buddy dialog while that is open. */
export const errorBannerStyle: CSSProperties = {
  background: "#ffecec",
  border: "1px solid #ffb3b3",
  padding: 10,
  borderRadius: 8,
  whiteSpace: "pre-wrap",
};
