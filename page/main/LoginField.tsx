import type { CSSProperties } from "react";

export const loginInputStyle: CSSProperties = { padding: "8px 10px", borderRadius: 8, border: "1px solid #cfd8ea", fontSize: 14 };

export interface LoginFieldProps {
  type?: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
}

/** One input of the sign-in form. */
export function LoginField({ type = "text", placeholder, value, onChange }: LoginFieldProps) {
  return <input type={type} placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} style={loginInputStyle} />;
}
