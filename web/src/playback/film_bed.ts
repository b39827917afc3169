// The film's own sound as clips: whether the separated stems can replace it, and the bed
// clips that play the film's sound (without the original
// voices or music where the stems replace it) on the clip player's clock.
import { ref } from "vue";
import { bedOnClock, type Clip, type SoundOnClock } from "../audio/clip_player";
import { api } from "../bridge/api";
import type { SeparationState } from "../bridge/command_records";
import { playbackServices as services, whenProjectCloses } from "./services";

const prefs = () => services().prefs;
const openProject = () => services().store.project;

export type { SeparationState };

export const separationState = ref<SeparationState>("none");

const bedRate = 48000;
const bedClipSeconds = 30;

whenProjectCloses(() => (separationState.value = "none"));

export async function refreshSeparation(): Promise<void> {
  const project = openProject();
  if (!project) return;
  let state: SeparationState = "none";
  try {
    const answer = await api.separationState(project.id);
    if (answer === "stale" || answer === "ready") state = answer;
  } catch {
    // An unreadable state counts as no stems.
  }
  if (openProject() === project) separationState.value = state;
}

export const filmSoundReplaced = (): boolean => separationState.value === "ready" && (prefs().noVoices || prefs().noMusic);

// The separated stems' blend where they replace the film's sound, else the plain bed.
const bedShape = () =>
  filmSoundReplaced() ? { sep: { weight: [[0, 1]], music: prefs().noMusic ? 0 : 1, effects: 1, voice: prefs().noVoices ? 0 : 1 } } : null;

// Interleaved stereo samples as a two-channel buffer.
function stereoBuffer(context: BaseAudioContext, samples: Float32Array): AudioBuffer {
  const frames = Math.floor(samples.length / 2);
  const buf = context.createBuffer(2, Math.max(1, frames), bedRate);
  const left = buf.getChannelData(0);
  const right = buf.getChannelData(1);
  for (let i = 0; i < frames; i++) {
    left[i] = samples[2 * i];
    right[i] = samples[2 * i + 1];
  }
  return buf;
}

// The clips of [from, to), up to 30 s each on whole samples from `from` on, so that a pass
// or a playback waits for the film's sound of its own span and nothing before it; a span of
// up to 30 s is one clip, without a seam. The last one ends with the film: the native side
// refuses a span that reaches past it.
export function bedClips(project: string, from: number, to: number): Clip[] {
  const open = openProject();
  const filmEnd = open && open.id === project && open.frames > 0 ? open.frames / open.fps : Infinity;
  const end = Math.round(Math.min(to, filmEnd) * bedRate);
  const clips: Clip[] = [];
  for (let next = Math.round(Math.max(0, from) * bedRate); next < end; ) {
    const first = next;
    const len = Math.min(bedClipSeconds * bedRate, end - first);
    let loaded: Promise<AudioBuffer> | undefined;
    clips.push({
      at: first / bedRate,
      dur: len / bedRate,
      level: 1,
      // Decoded once, so that a clip loaded ahead of its play is not decoded again.
      load: () =>
        (loaded ??= (async () => {
          const samples = await api.bedAudio(project, first, len, "stereo", bedShape());
          return stereoBuffer(await services().audio.ensureContext(), samples);
        })()),
      // The native output plays the film's bed of the whole play from this one, shaped as
      // when the play starts.
      sound: async () => ({ bed: true, shape: bedShape() }),
      chain: (context) => {
        const gain = context.createGain();
        gain.gain.value = Math.min(Math.max(prefs().fBed, 0), 1);
        gain.connect(services().audio.outputBus());
        return gain;
      },
    });
    next += len;
  }
  return clips;
}

// The film's sound of [from, to) on the clip player's clock, for a playback or a pass.
export const filmSoundOnClock = (project: string, from: number, to: number): Promise<SoundOnClock> =>
  bedOnClock(bedClips(project, from, to), filmSoundReplaced());
