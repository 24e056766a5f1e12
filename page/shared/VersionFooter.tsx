import type { CSSProperties } from "react";

export interface VersionFooterProps {
  version: string;
  appName?: string;
}

const style: CSSProperties = {
  fontSize: 10,
  color: "#7c8aa6",
  opacity: 0.7,
  padding: "4px 8px",
  borderTop: "1px solid #e6ecf4",
  background: "#fff",
  textAlign: "center",
  userSelect: "none",
};

export function VersionFooter({ version, appName = "OLVA" }: VersionFooterProps) {
  const text = `${appName} v${version}`;
  return (
    <div style={style} title={text}>
      {text}
    </div>
  );
}
