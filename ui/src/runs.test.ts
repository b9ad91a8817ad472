import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockBridge, type MockBridge } from "./bridge_mock";
import { beginRun, cancelRun } from "./runs";

let mock: MockBridge;
beforeEach(() => {
  mock = installMockBridge({
    cancel_scan: () => null,
    cancel_crc: () => null,
    cancel_trash_duplicate: () => null,
  });
});
afterEach(() => mock.restore());

const cancels = () => mock.calls.map((c) => c.cmd);

describe("runs", () => {
  it("Cancel aborts only the current run of its kind and sends its command once", () => {
    const scan = beginRun("scan");
    const hashing = beginRun("hashing");
    cancelRun("scan");
    cancelRun("scan");
    expect([scan.signal.aborted, hashing.signal.aborted]).toEqual([true, false]);
    expect(cancels()).toEqual(["cancel_scan"]);
    cancelRun("trash"); // no trash run: nothing is sent
    cancelRun("hashing");
    expect(cancels()).toEqual(["cancel_scan", "cancel_crc"]);
    scan.end();
    hashing.end();
  });

  it("a Cancel reaches neither a run that ended nor the run after it", () => {
    const first = beginRun("scan");
    first.end();
    cancelRun("scan");
    expect(first.signal.aborted).toBe(false);
    const second = beginRun("scan");
    expect(second.signal.aborted).toBe(false);
    // The first run ending late does not take the second one out of reach.
    first.end();
    cancelRun("scan");
    expect(second.signal.aborted).toBe(true);
    expect(cancels()).toEqual(["cancel_scan"]);
    second.end();
  });
});
