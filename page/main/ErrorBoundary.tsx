import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from "react";

interface ErrorBoundaryProps {
  children?: ReactNode;
}

interface ErrorBoundaryState {
  hasError: boolean;
}

const areaStyle: CSSProperties = {
  minHeight: "100vh",
  background: "#f0f4ff",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 16,
  boxSizing: "border-box",
  fontFamily: "system-ui",
};
const cardStyle: CSSProperties = {
  background: "#ffffff",
  maxWidth: 420,
  width: "100%",
  borderRadius: 12,
  padding: 20,
  boxShadow: "0 6px 20px rgba(0,0,0,0.12)",
};

/** Shows a fixed panel, for the rest of the window's life, once anything below it throws while rendering. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { hasError: false };

  static getDerivedStateFromError(): ErrorBoundaryState {
    return { hasError: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[Client ErrorBoundary]", error, info);
  }

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return (
      <div style={areaStyle}>
        <div style={cardStyle}>
          <div style={{ fontWeight: 700, fontSize: 18 }}>Something went wrong</div>
          <div style={{ fontSize: 14, marginTop: 8 }}>Please restart the app window.</div>
        </div>
      </div>
    );
  }
}
