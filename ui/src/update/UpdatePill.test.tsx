import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "../bridge_mock";
import { UpdatePill } from "./UpdatePill";

let mock: MockBridge;
afterEach(() => {
  cleanup();
  mock.restore();
});

it("shows the newer version, opens its page, and is absent without an update", async () => {
  mock = installMockBridge({
    "shell:open_url": () => {
      throw new Error("no browser");
    },
  });
  const view = render(<UpdatePill update={{ version: "1.2.0", url: "https://kestrova.app/dl" }} />);
  const pill = screen.getByRole("button", { name: "↑ Update available: v1.2.0" });
  expect(pill.title).toBe("Version 1.2.0 is available. Click to open the download page.");
  fireEvent.click(pill);
  await waitFor(() =>
    expect(mock.callsOf("shell:open_url")).toEqual([{ url: "https://kestrova.app/dl" }]),
  );
  view.rerender(<UpdatePill update={null} />);
  expect(screen.queryByRole("button")).toBeNull();
});
