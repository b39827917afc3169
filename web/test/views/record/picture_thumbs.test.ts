import { afterEach, describe, expect, it, vi } from "vitest";
import { pictureThumbs, thumbCount, thumbTimes } from "../../../src/views/record/picture_thumbs";

// A picture whose key frames stand every 2 s: a fast seek lands on the one at or before the
// time asked; a plain seek lands anywhere (and was drawn before its frame was whole).
class KeyFramed extends EventTarget {
  videoWidth = 640;
  videoHeight = 360;
  muted = false;
  preload = "";
  time = 0;
  readonly plainSeeks: number[] = [];
  set src(_url: string) {
    queueMicrotask(() => this.dispatchEvent(new Event("loadeddata")));
  }
  get currentTime() {
    return this.time;
  }
  set currentTime(t: number) {
    this.plainSeeks.push(t);
    this.time = t;
    queueMicrotask(() => this.dispatchEvent(new Event("seeked")));
  }
  fastSeek(t: number) {
    this.time = Math.floor(t / 2) * 2;
    queueMicrotask(() => this.dispatchEvent(new Event("seeked")));
  }
  removeAttribute() {}
  load() {}
}

afterEach(() => vi.restoreAllMocks());

describe("the picture lane's stills", () => {
  it("are taken at key frames and keep the time of the frame they show", async () => {
    const video = new KeyFramed();
    const make = document.createElement.bind(document);
    vi.spyOn(document, "createElement").mockImplementation(((name: string) =>
      name === "video" ? video : make(name)) as typeof document.createElement);
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const stills = await pictureThumbs("p-thumbs", "http://media/p/picture.mp4", 20);
    expect(stills).toHaveLength(thumbCount);
    expect(video.plainSeeks).toEqual([]);
    expect(stills.map((still) => still.t)).toEqual(thumbTimes(20).map((t) => Math.floor(t / 2) * 2));
    expect([stills[0].img.width, stills[0].img.height]).toEqual([96, 54]);
  });
});
