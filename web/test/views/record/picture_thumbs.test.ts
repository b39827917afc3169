import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pictureThumbs, stillsOf, thumbCount, thumbHeight, thumbTimes } from "../../../src/views/record/picture_thumbs";

// The close hook the module registers, run by the tests in place of a closing project.
const closeHooks = vi.hoisted(() => [] as (() => void)[]);
vi.mock("../../../src/state/project/project_store", () => ({ onProjectClose: (hook: () => void) => closeHooks.push(hook) }));

interface Asked {
  name: string;
  args: { id: string; times: number[]; height: number };
}

// Answers picture_stills with the body `answer` gives (raw bytes), or fails with an error
// record; keeps what was asked.
function answerStills(answer: (args: Asked["args"]) => Uint8Array<ArrayBuffer> | { code: string }): Asked[] {
  const asked: Asked[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const args = JSON.parse(init.body as string);
    asked.push({ name: url.replace("ipc://localhost/", ""), args });
    const body = answer(args);
    if (body instanceof Uint8Array) return new Response(body, { headers: { "content-type": "application/octet-stream" } });
    return new Response(JSON.stringify(body), { status: 400, headers: { "content-type": "application/json" } });
  });
  return asked;
}

// Stills `width` px wide, every byte of still i holding i.
function stillBytes(count: number, width: number, height = thumbHeight): Uint8Array<ArrayBuffer> {
  const size = width * height * 4;
  const bytes = new Uint8Array(count * size);
  for (let i = 0; i < count; i++) bytes.fill(i, i * size, (i + 1) * size);
  return bytes;
}

// The web view's 2D context as far as the stills use it: the pixels put on each canvas.
const painted = new Map<HTMLCanvasElement, Uint8ClampedArray>();
beforeEach(() => {
  painted.clear();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    return {
      createImageData: (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (image: { data: Uint8ClampedArray }) => painted.set(canvas, image.data),
    } as unknown as CanvasRenderingContext2D;
  });
});
afterEach(() => {
  for (const hook of closeHooks) hook();
  vi.restoreAllMocks();
});

describe("the picture lane's stills", () => {
  it("asks the native side for the 48 times at the lane's height and paints each still from its part of the answer", async () => {
    const asked = answerStills(() => stillBytes(thumbCount, 3));
    const stills = await pictureThumbs("p1", 96);
    expect(asked).toEqual([{ name: "picture_stills", args: { id: "p1", times: thumbTimes(96), height: 54 } }]);
    expect(thumbTimes(96).slice(0, 2)).toEqual([1, 3]);
    expect(stills.map((still) => still.t)).toEqual(thumbTimes(96));
    stills.forEach((still, i) => {
      expect([still.img.width, still.img.height]).toEqual([3, 54]);
      const pixels = painted.get(still.img as HTMLCanvasElement)!;
      expect(pixels.length).toBe(3 * 54 * 4);
      expect(pixels.every((value) => value === i)).toBe(true);
    });
  });

  it("reads answers as wide as they come, none for an empty one, and refuses one that is not whole stills", () => {
    const times = [0.5, 1.5];
    expect(stillsOf(new ArrayBuffer(0), times, 2)).toEqual([]);
    expect(stillsOf(stillBytes(2, 5, 2).buffer, times, 2).map((still) => still.img.width)).toEqual([5, 5]);
    const cases = [new ArrayBuffer(2 * 2 * 4 + 8), new ArrayBuffer(4)];
    for (const body of cases) expect(() => stillsOf(body, times, 2)).toThrow("the picture's stills are not whole");
  });

  it("takes a project's stills once, again after it closes, and again after a failure", async () => {
    let fail = true;
    const asked = answerStills(() => (fail ? { code: "media.framesUnreadable" } : stillBytes(thumbCount, 2)));
    await expect(pictureThumbs("p1", 10)).rejects.toMatchObject({ code: "media.framesUnreadable" });
    fail = false;
    const first = await pictureThumbs("p1", 10);
    expect(await pictureThumbs("p1", 10)).toBe(first);
    await pictureThumbs("p2", 10);
    expect(asked.map((call) => call.args.id)).toEqual(["p1", "p1", "p2"]);
    for (const hook of closeHooks) hook();
    const again = await pictureThumbs("p1", 10);
    expect(again).not.toBe(first);
    expect(asked.map((call) => call.args.id)).toEqual(["p1", "p1", "p2", "p1"]);
  });
});
