import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { VersionFooter } from "./VersionFooter";

afterEach(cleanup);

describe("VersionFooter", () => {
  it.each([
    [{ version: "0.2.0" }, "OLVA v0.2.0"],
    [{ version: "1.0", appName: "Other" }, "Other v1.0"],
  ])("shows %j as %s with the same tooltip", (props, text) => {
    render(<VersionFooter {...props} />);
    expect(screen.getByText(text).getAttribute("title")).toBe(text);
  });
});
