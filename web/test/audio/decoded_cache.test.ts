import { describe, expect, it } from "vitest";
import { DecodedCache, decodedLimitBytes, wavBuffer, type CacheParts } from "../../src/audio/decoded_cache";
import { buildWav } from "../../src/audio/wav_builder";
import { FakeBuffer, FakeContext, settle } from "./fakes";

// A fetch whose answers the test gives by hand; the body's first word is the decoded length in frames.
function rig() {
  const context = new FakeContext();
  const requests: { url: string; answer: (frames: number, status?: number) => void }[] = [];
  const analysed: number[] = [];
  const parts: CacheParts = {
    ensureContext: async () => context as unknown as BaseAudioContext,
    analyse: async (samples) => {
      analysed.push(samples.length);
      return { lufs: -20, span: null, peaks: new Float32Array(10), qc: { clipped: 0 } };
    },
    decode: (_context, bytes) => new FakeBuffer(1, new Uint32Array(bytes)[0] ?? 0) as unknown as AudioBuffer,
    fetch: (url) =>
      new Promise((resolve) =>
        requests.push({
          url,
          answer: (frames, status = 200) => resolve(new Response(Uint32Array.of(frames).buffer, { status })),
        }),
      ),
  };
  return { cache: new DecodedCache(parts), requests, analysed };
}

// 64 Mi frames of mono: 256 MiB decoded, plus 40 bytes of peaks.
const quarterGiB = 64 * 1024 * 1024;

describe("decoded-audio cache", () => {
  it("fetches, decodes and analyses an address once", async () => {
    const { cache, requests, analysed } = rig();
    const first = cache.decoded("p1", "http://media/p1/takes/a.wav");
    const again = cache.decoded("p1", "http://media/p1/takes/a.wav");
    expect(again).toBe(first);
    await settle();
    expect(requests.map((r) => r.url)).toEqual(["http://media/p1/takes/a.wav"]);
    requests[0].answer(48000);
    const value = await first;
    expect(value.buf.length).toBe(48000);
    expect(value).toMatchObject({ lufs: -20, span: null, qc: { clipped: 0 } });
    expect(analysed).toEqual([4800]);
    expect(cache.cachedDecoded("http://media/p1/takes/a.wav")).toBe(first);
  });

  it("runs at most three fetches at once, first come first served", async () => {
    const { cache, requests } = rig();
    const urls = ["a", "b", "c", "d", "e"].map((name) => `http://media/p/takes/${name}.wav`);
    const values = urls.map((url) => cache.decoded("p", url));
    await settle();
    expect(requests.map((r) => r.url)).toEqual(urls.slice(0, 3));
    requests[1].answer(10);
    await settle();
    expect(requests.map((r) => r.url)).toEqual(urls.slice(0, 4));
    for (const request of requests) request.answer(10);
    await settle();
    requests[4].answer(10);
    expect((await Promise.all(values)).map((v) => v.buf.length)).toEqual([10, 10, 10, 10, 10]);
  });

  it("fails on an answer that is not OK and lets the address go", async () => {
    const { cache, requests } = rig();
    const url = "http://media/p/takes/missing.wav";
    const value = cache.decoded("p", url);
    await settle();
    requests[0].answer(0, 404);
    await expect(value).rejects.toThrow(`${url}: 404`);
    expect(cache.cachedDecoded(url)).toBeUndefined();
  });

  it("evicts the least recently used entries beyond 768 MiB", async () => {
    expect(decodedLimitBytes).toBe(768 * 1024 * 1024);
    const { cache, requests } = rig();
    const url = (name: string) => `http://media/p/takes/${name}.wav`;
    const load = async (name: string) => {
      const value = cache.decoded("p", url(name));
      await settle();
      requests.at(-1)!.answer(quarterGiB);
      await value;
      await settle();
    };
    await load("a");
    await load("b");
    await load("c");
    // Three quarter-GiB entries and their peaks pass 768 MiB: the oldest goes.
    expect(cache.cachedDecoded(url("a"))).toBeUndefined();
    expect(cache.cachedDecoded(url("b"))).toBeDefined();
    // A hit makes b the most recent, so c goes next.
    void cache.decoded("p", url("b"));
    await load("d");
    expect([url("b"), url("c"), url("d")].map((u) => cache.cachedDecoded(u) !== undefined)).toEqual([true, false, true]);
    // Forgetting frees room: one more fits beside b and d.
    cache.forgetDecoded(url("b"));
    await load("e");
    expect([url("d"), url("e")].map((u) => cache.cachedDecoded(u) !== undefined)).toEqual([true, true]);
  });

  it("forgets entries by address and closes a project's entries, refusing its waiting fetches", async () => {
    const { cache, requests } = rig();
    const processed = ["http://media/p/processed/1.wav", "http://media/p/processed/2.wav"];
    const take = "http://media/p/takes/t.wav";
    const other = "http://media/q/takes/t.wav";
    for (const url of [...processed, take]) void cache.decoded("p", url).catch(() => {});
    cache.forgetDecodedWhere((url) => url.includes("/processed/"));
    expect(processed.map((url) => cache.cachedDecoded(url))).toEqual([undefined, undefined]);
    expect(cache.cachedDecoded(take)).toBeDefined();
    // Three fetches run; a fourth waits, and closing its project refuses it.
    const waiting = cache.decoded("p", "http://media/p/takes/late.wav");
    const kept = cache.decoded("q", other);
    cache.closeDecoded("p");
    expect(cache.cachedDecoded(take)).toBeUndefined();
    for (const request of requests) request.answer(10);
    await settle();
    await expect(waiting).rejects.toMatchObject({ name: "AbortError", message: "the project was closed" });
    await settle();
    requests.at(-1)!.answer(10);
    await expect(kept).resolves.toMatchObject({ buf: { length: 10 } });
    expect(requests.map((r) => r.url)).not.toContain("http://media/p/takes/late.wav");
  });

  // An odd sample count gives odd 24-bit data and its pad byte: the buffer holds every sample.
  it("makes a studio WAV a one-channel buffer at its own rate", () => {
    const made: { channels: number; length: number; rate: number; data: Float32Array }[] = [];
    const context = {
      createBuffer: (channels: number, length: number, rate: number) => {
        const buffer = { channels, length, rate, data: new Float32Array(length) };
        made.push(buffer);
        return { ...buffer, copyToChannel: (from: Float32Array, channel: number) => channel === 0 && buffer.data.set(from) };
      },
    } as unknown as BaseAudioContext;
    const samples = Float32Array.of(0.5, -0.25, 0.125);
    const wav = buildWav(samples, 44100);
    wavBuffer(context, wav.buffer as ArrayBuffer);
    expect(made.map((b) => [b.channels, b.length, b.rate])).toEqual([[1, 3, 44100]]);
    expect(Array.from(made[0].data)).toEqual([0.5, -0.25, 0.125]);
    expect(() => wavBuffer(context, new ArrayBuffer(8))).toThrow("not a WAV");
  });
});
