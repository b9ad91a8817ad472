import { afterEach, describe, expect, it, vi } from "vitest";
import { createWireTransport } from "./bridge";

function deliver(target: EventTarget, type: string, detail: unknown) {
  target.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(detail) }));
}

describe("wire transport", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("fetches a large answer or event and holds later replies and events until it is in", async () => {
    const target = new EventTarget() as unknown as Window;
    let release!: () => void;
    const fetched = vi.fn((url: string) =>
      url.endsWith("/8")
        ? Promise.resolve(new Response('{"rows":[]}', { status: 200 }))
        : new Promise<Response>((resolve) => {
            release = () => resolve(new Response(JSON.stringify([{ url }]), { status: 200 }));
          }),
    );
    vi.stubGlobal("fetch", fetched);
    const t = createWireTransport(target);
    const seen: string[] = [];
    t.subscribe("scan:done", () => seen.push("event"));
    t.subscribe("scan:records", (p) => seen.push(`batch ${JSON.stringify(p)}`));
    const big = t.call("scan_paths", {}).then((v) => seen.push(`big ${JSON.stringify(v)}`));
    const small = t.call("cancel_scan", {}).then(() => seen.push("small"));
    deliver(target, "kestrova:reply", { id: 1, ok: true, fetch: "kestrova://app/answers/7" });
    deliver(target, "kestrova:event", { event: "scan:records", fetch: "kestrova://app/answers/8" });
    deliver(target, "kestrova:event", { event: "scan:done", payload: 1 });
    deliver(target, "kestrova:reply", { id: 2, ok: true, value: null });
    await Promise.resolve();
    expect(seen).toEqual([]); // nothing overtakes the answer being fetched
    expect(fetched).toHaveBeenCalledWith("kestrova://app/answers/7");
    release();
    await Promise.all([big, small]);
    expect(seen).toEqual([
      'big [{"url":"kestrova://app/answers/7"}]',
      'batch {"rows":[]}',
      "event",
      "small",
    ]);
  });

  it("fails the call when the answer cannot be fetched, and goes on", async () => {
    const target = new EventTarget() as unknown as Window;
    vi.stubGlobal("fetch", () => Promise.resolve(new Response("Not found", { status: 404 })));
    const t = createWireTransport(target);
    const failed = t.call("scan_paths", {}).catch((e: Error) => e.message);
    const later = t.call("cancel_scan", {});
    deliver(target, "kestrova:reply", { id: 1, ok: true, fetch: "kestrova://app/answers/1" });
    deliver(target, "kestrova:reply", { id: 2, ok: false, error: "nope" });
    expect(await failed).toBe("HTTP 404");
    await expect(later).rejects.toThrow("nope");
  });
});
