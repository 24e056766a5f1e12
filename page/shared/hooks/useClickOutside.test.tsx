import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useClickOutside, type ClickOutsideOptions } from "./useClickOutside";

function Menu({ onOutside, options }: { onOutside: (event: Event) => void; options?: ClickOutsideOptions }) {
  const ref = useRef<HTMLDivElement>(null);
  useClickOutside(ref, onOutside, options);
  return (
    <div>
      <div ref={ref}>
        <button>inside</button>
      </div>
      <button>outside</button>
    </div>
  );
}

afterEach(cleanup);

describe("useClickOutside", () => {
  it("reports presses outside the element only, while enabled", () => {
    const onOutside = vi.fn();
    const { rerender } = render(<Menu onOutside={onOutside} />);
    fireEvent.mouseDown(screen.getByText("inside"));
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(onOutside).toHaveBeenCalledTimes(1);
    rerender(<Menu onOutside={onOutside} options={{ enabled: false }} />);
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(onOutside).toHaveBeenCalledTimes(1);
  });

  it("watches the event it is given and calls the latest handler", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<Menu onOutside={first} options={{ event: "click" }} />);
    rerender(<Menu onOutside={latest} options={{ event: "click" }} />);
    fireEvent.mouseDown(screen.getByText("outside"));
    fireEvent.click(screen.getByText("outside"));
    expect([first.mock.calls.length, latest.mock.calls.length]).toEqual([0, 1]);
  });
});
