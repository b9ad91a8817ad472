import { describe, expect, it } from "vitest";
import { declaredRates } from "./details";

describe("declaredRates", () => {
  it("names the declared rates beside the measured one, and nothing when there are none", () => {
    expect(declaredRates({ bitrateNominal: 0, bitrateMaximum: 0 })).toBe("");
    expect(declaredRates({})).toBe("");
    expect(declaredRates({ bitrateNominal: 0, bitrateMaximum: 20_000_000 })).toBe(
      " (max 20.00 Mbps)",
    );
    expect(declaredRates({ bitrateNominal: 128_000, bitrateMaximum: 320_000 })).toBe(
      " (nominal 128 kbps, max 320 kbps)",
    );
  });
});
