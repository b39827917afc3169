import { describe, expect, it } from "vitest";
import { AudioOutput } from "../../src/audio/audio_output";
import { FilmSound } from "../../src/audio/film_sound";
import { fakeHost, FakeVideo, type FakeGain, type FakeNode, type FakeWorklet } from "./fakes";

class FakeStream extends EventTarget {
  tracks: unknown[] = [{}];
  getAudioTracks() {
    return this.tracks;
  }
}

async function rig(capture: boolean) {
  const { host, context, worklets } = fakeHost();
  const audio = new AudioOutput(host);
  const video = new FakeVideo();
  const stream = new FakeStream();
  if (capture) Object.assign(video, { captureStream: () => stream });
  const film = new FilmSound(audio, video as unknown as HTMLMediaElement);
  await audio.ensureContext();
  const outputMeter = worklets.find((node) => node.options.channelCount === 2) as FakeWorklet;
  const source = () => (capture ? context.streamSources.at(-1)! : context.elementSources[0]);
  const gain = () => source().connections[0].node as FakeGain;
  return { audio, context, video, stream, film, outputMeter, source, gain };
}

describe("film sound", () => {
  it.each([
    ["a captured stream", true],
    ["a media-element source", false],
  ])("follows the element's volume and mute through %s", async (_, capture) => {
    const r = await rig(capture);
    r.video.volume = 0.4;
    r.video.fire("volumechange");
    expect(r.gain().gain.value).toBe(0.4);
    r.video.muted = true;
    r.video.fire("volumechange");
    expect(r.gain().gain.value).toBe(0);
    // Without the bus the sound is metered, and played by the graph only when the element
    // no longer plays it itself.
    const targets = r.gain().connections.map((c) => c.node);
    expect(targets).toEqual(capture ? [r.outputMeter] : [r.outputMeter, r.context.destination]);
  });

  it("goes through the output bus with the element muted, silenced by hush", async () => {
    const r = await rig(false);
    r.video.volume = 0.8;
    r.film.setViaBus(true);
    expect(r.video.muted).toBe(true);
    expect(r.gain().connections.map((c) => c.node)).toEqual([r.audio.outputBus()]);
    expect(r.gain().gain.value).toBe(0.8);
    r.film.setHush(true);
    expect(r.gain().gain.value).toBe(0);
    r.film.setHush(false);
    r.film.setViaBus(false);
    r.video.muted = false;
    r.video.fire("volumechange");
    expect(r.gain().connections.map((c) => c.node)).toEqual([r.outputMeter, r.context.destination]);
    expect(r.gain().gain.value).toBe(0.8);
  });

  it("takes the captured stream again when its tracks change", async () => {
    const r = await rig(true);
    const first = r.source() as FakeNode;
    const gain = r.gain();
    r.stream.tracks = [];
    r.stream.dispatchEvent(new Event("removetrack"));
    expect(first.disconnects).toBe(1);
    expect(r.context.streamSources).toHaveLength(1);
    r.stream.tracks = [{}];
    r.stream.dispatchEvent(new Event("addtrack"));
    expect(r.context.streamSources).toHaveLength(2);
    expect(r.source()).not.toBe(first);
    expect(r.gain()).toBe(gain);
  });
});
