import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import logoUrl from "./assets/olva-logo-1.svg";
import newMessageSoundUrl from "./assets/new_msg.wav";
import nudgeSoundUrl from "./assets/hello.wav";

// Placeholder root until the real page start-up lands; it references every asset so the build emits them.
function App() {
  return (
    <div data-testid="placeholder" data-sounds={[newMessageSoundUrl, nudgeSoundUrl].join(" ")}>
      <img src={logoUrl} alt="OLVA" width={200} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
