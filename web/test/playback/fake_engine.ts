// The sound and picture engine as playback sees it, over the fake audio context: a clip
// player that records what it was asked to play, a settable picture clock, a picture seek
// that records its film times and a decoded-audio cache answering from a table.
import { vi } from "vitest";
import type { Decoded } from "../../src/audio/decoded_cache";
import type { PlayOptions } from "../../src/audio/clip_player";
import { FakeBuffer, FakeContext, FakeGain } from "../audio/fakes";

export class PlaybackContext extends FakeContext {
  createBuffer(channels: number, length: number, sampleRate: number) {
    const data = Array.from({ length: channels }, () => new Float32Array(length));
    return { numberOfChannels: channels, length, sampleRate, duration: length / sampleRate, getChannelData: (k: number) => data[k] };
  }
}

export const context = new PlaybackContext();
const bus = new FakeGain(context);

export const audio = {
  silenced: "",
  ensureContext: async () => context,
  context: () => context,
  outputBus: () => bus,
};

export const decodedTable = new Map<string, Decoded>();
export const forgotten: string[] = [];
export const decodedAudio = {
  decoded: async (_project: string, url: string) => {
    const hit = decodedTable.get(url.replace(/\?.*$/, ""));
    if (!hit) throw new Error(`${url}: 404`);
    return hit;
  },
  forgetDecoded: (url: string) => void forgotten.push(url),
};

export function decodedOf(seconds: number, fields: Partial<Omit<Decoded, "buf">> = {}, channels = 1): Decoded {
  return { buf: new FakeBuffer(channels, Math.round(seconds * 48000)) as unknown as AudioBuffer, lufs: -20, span: null, peaks: new Float32Array(0), qc: { clipped: 0 }, ...fields };
}

export const plays: PlayOptions[] = [];
export const picture = {
  element: { currentTime: 0, duration: 600, readyState: 4, paused: true, currentSrc: "x", getAttribute: () => "x", error: null, addEventListener() {}, removeEventListener() {} },
  clock: { film: null as number | null, filmAt() { return this.film; } },
  player: {
    stops: 0,
    failure: null as Error | null,
    play: vi.fn(async (options: PlayOptions) => {
      plays.push(options);
      if (picture.player.failure) throw picture.player.failure;
    }),
    stop() {
      this.stops++;
    },
  },
  // The native output's player, where a test puts one.
  native: null as { play: (options: PlayOptions) => Promise<void>; stop: () => void } | null,
};
export const pictureEngine = () => picture;
export const seekPicture = vi.fn(async (_t: number) => {});

export function resetEngine(): void {
  decodedTable.clear();
  forgotten.length = 0;
  plays.length = 0;
  picture.player.failure = null;
  picture.native = null;
  picture.clock.film = null;
  picture.element.currentTime = 0;
  context.currentTime = 0;
  context.sources.length = 0;
  audio.silenced = "";
}
