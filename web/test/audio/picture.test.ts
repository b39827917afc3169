import { describe, expect, it } from "vitest";
import { createPictureElement, placePicture, primeOnLoad, recoverFromErrors, seekPicture } from "../../src/audio/picture";
import { FakeClock, FakeVideo } from "./fakes";

const asMedia = (video: FakeVideo) => video as unknown as HTMLMediaElement;

async function seek(video: FakeVideo, clock: FakeClock, t: number, act?: () => void, waitMs = 0) {
  const outcome = seekPicture(asMedia(video), t, clock).then(
    () => "done",
    (failure: Error) => failure.message,
  );
  await clock.advance(waitMs);
  act?.();
  await clock.advance(0);
  return outcome;
}

describe("picture element", () => {
  it("is made to preload, play inline, stay out of picture-in-picture and read without credentials", () => {
    const element = createPictureElement(document);
    expect([element.preload, element.playsInline, element.disablePictureInPicture, element.crossOrigin]).toEqual([
      "auto",
      true,
      true,
      "anonymous",
    ]);
  });
});

describe("placing the picture in a view", () => {
  // A moved paused element shows black until a seek, and a seek to where it stands is
  // ignored: placing it steps within the frame and back.
  const place = (video: FakeVideo) => {
    const placed: unknown[] = [];
    placePicture(video as unknown as HTMLVideoElement, { append: (child: unknown) => placed.push(child) } as unknown as HTMLElement);
    expect(placed).toEqual([video]);
  };
  const standing = (paused: boolean, readyState: number) => {
    const video = new FakeVideo();
    video.currentTime = 12.5;
    video.seeks.length = 0;
    Object.assign(video, { paused, readyState });
    return video;
  };

  it.each([
    ["a paused picture with its metadata steps and comes back", true, 1, [12.501, 12.5]],
    ["a playing picture paints its own frames", false, 1, []],
    ["a picture without metadata is left to its load", true, 0, []],
  ])("%s", (_name, paused, readyState, seeks) => {
    const video = standing(paused, readyState);
    place(video);
    video.dispatchEvent(new Event("seeked"));
    expect(video.seeks).toEqual(seeks);
    expect(video.currentTime).toBe(12.5);
  });

  it("leaves a seek made meanwhile where it went", () => {
    const video = standing(true, 4);
    place(video);
    video.currentTime = 3;
    video.dispatchEvent(new Event("seeked"));
    video.dispatchEvent(new Event("seeked"));
    expect([video.currentTime, video.seeks]).toEqual([3, [12.501, 3]]);
  });
});

describe("priming on load", () => {
  it("plays a freshly loaded picture once, muted, and leaves it paused, unmuted and where it stood", async () => {
    const video = new FakeVideo();
    video.currentTime = 12;
    let mutedWhilePlaying: boolean | null = null;
    video.addEventListener("playing", () => (mutedWhilePlaying = video.muted));
    primeOnLoad(asMedia(video));
    video.fire("loadeddata");
    video.currentTime = 12.04; // the play moved it a frame
    await Promise.resolve();
    expect({ plays: video.plays, mutedWhilePlaying, paused: video.paused, muted: video.muted, t: video.currentTime }).toEqual({
      plays: 1,
      mutedWhilePlaying: true,
      paused: true,
      muted: false,
      t: 12,
    });
  });

  it("leaves a picture that already plays alone, and keeps a muted one muted", async () => {
    const playing = new FakeVideo();
    playing.paused = false;
    primeOnLoad(asMedia(playing));
    playing.fire("loadeddata");
    const muted = new FakeVideo();
    muted.muted = true;
    primeOnLoad(asMedia(muted));
    muted.fire("loadeddata");
    await Promise.resolve();
    expect([playing.plays, playing.paused, muted.plays, muted.muted, muted.paused]).toEqual([0, false, 1, true, true]);
  });
});

describe("seek", () => {
  it.each([
    ["into the film", 12.5, 60, 12.5],
    ["past the end, to 0.05 s before it", 99, 60, 59.95],
    ["before the start, to 0", -3, 60, 0],
    ["of unknown length", 5000, NaN, 5000],
  ])("sets the time %s and waits for the seek", async (_, t, duration, target) => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    video.currentTime = 30;
    video.seeks.length = 0;
    video.duration = duration;
    expect(await seek(video, clock, t, () => video.fire("seeked"))).toBe("done");
    expect(video.seeks).toEqual([target]);
  });

  it("returns at once when the picture is already there", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    video.currentTime = 10.003;
    video.seeks.length = 0;
    expect(await seek(video, clock, 10)).toBe("done");
    expect(video.seeks).toEqual([]);
    video.readyState = 1;
    expect(await seek(video, clock, 10, () => video.fire("seeked"))).toBe("done");
    expect(video.seeks).toEqual([10]);
  });

  it("fails without a source, on an error and after 4 s", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    expect(await seek(video, clock, 3, () => video.fire("error"))).toBe("the picture didn't load");
    expect(await seek(video, clock, 4, undefined, 4000)).toBe("the picture didn't seek within 4 s");
    video.src = "";
    video.currentSrc = "";
    expect(await seek(video, clock, 1)).toBe("there is no picture");
  });

  it("reloads an element in error and seeks once its metadata is in", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    video.error = { code: 2 } as MediaError;
    const outcome = seekPicture(asMedia(video), 80, clock);
    await clock.advance(100);
    expect(video.loads).toBe(1);
    expect(video.seeks).toEqual([]);
    video.duration = 70;
    video.fire("loadedmetadata");
    await clock.advance(0);
    expect(video.seeks).toEqual([69.95]);
    video.fire("seeked");
    await expect(outcome).resolves.toBeUndefined();
  });

  it("waits for the metadata of a freshly set source before seeking", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    video.readyState = 0;
    const outcome = seekPicture(asMedia(video), 0, clock);
    await clock.advance(100);
    expect(video.seeks).toEqual([]);
    expect(video.loads).toBe(0);
    video.readyState = 1;
    video.fire("loadedmetadata");
    await clock.advance(0);
    expect(video.seeks).toEqual([0]);
    video.fire("seeked");
    await expect(outcome).resolves.toBeUndefined();
  });

  it("counts the 4 s from the start when reloading", async () => {
    const clock = new FakeClock();
    const video = new FakeVideo();
    video.error = { code: 2 } as MediaError;
    const outcome = seekPicture(asMedia(video), 5, clock).catch((failure: Error) => failure.message);
    await clock.advance(3000);
    video.fire("loadedmetadata");
    await clock.advance(999);
    expect(video.seeks).toEqual([5]);
    await clock.advance(1);
    expect(await outcome).toBe("the picture didn't seek within 4 s");
  });
});

describe("error recovery", () => {
  function failing() {
    const clock = new FakeClock();
    const video = new FakeVideo();
    recoverFromErrors(asMedia(video), clock);
    const fail = () => {
      video.error = { code: 2 } as MediaError;
      video.fire("error");
    };
    return { clock, video, fail };
  }

  it("reloads a paused element after 300 ms times the attempt and returns it to its time", async () => {
    const { clock, video, fail } = failing();
    video.currentTime = 7.5;
    fail();
    await clock.advance(299);
    expect(video.loads).toBe(0);
    await clock.advance(1);
    expect(video.loads).toBe(1);
    video.fire("loadedmetadata");
    expect(video.seeks.at(-1)).toBe(7.5);
    fail();
    await clock.advance(599);
    expect(video.loads).toBe(1);
    await clock.advance(1);
    expect(video.loads).toBe(2);
  });

  it("gives up after three attempts until data loads again", async () => {
    const { clock, video, fail } = failing();
    for (let k = 0; k < 4; k++) {
      fail();
      await clock.advance(1500);
    }
    expect(video.loads).toBe(3);
    video.fire("loadeddata");
    fail();
    await clock.advance(300);
    expect(video.loads).toBe(4);
  });

  it("waits for a playing element to pause, and skips an element without a source or error", async () => {
    const { clock, video, fail } = failing();
    await video.play();
    fail();
    await clock.advance(1000);
    expect(video.loads).toBe(0);
    video.pause();
    await clock.advance(300);
    expect(video.loads).toBe(1);
    video.src = "";
    video.currentSrc = "";
    fail();
    await clock.advance(1000);
    expect(video.loads).toBe(1);
  });
});
