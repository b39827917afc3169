// The voice clip of every line on the timeline and in film playback: the processed cue, the
// raw chosen take placed by its film start, or the film's draft voice. Recomputed by a
// generation counter; a line whose inputs did not change keeps its loaded clip.
import { reactive } from "vue";
import { TaskQueue } from "../audio/decoded_cache";
import type { Clip } from "../audio/clip_player";
import type { Decoded } from "../audio/decoded_cache";
import { studioUrl } from "../bridge/studio_url";
import type { OpenProject } from "../state/project/open_project";
import type { ScriptLine } from "../model/script_model";
import { referenceClip } from "./reference_guide";
import { cueOf, cueUrl, takeUrl } from "./take_audio";
import { takeFilmStart, voiceGainDb } from "./take_placement";
import { playbackServices as services, whenProjectCloses } from "./services";

const prefs = () => services().prefs;
const openProject = () => services().store.project;

export type VoiceKind = "cue" | "take" | "ai";
export interface TimelineClip extends Clip {
  kind: VoiceKind;
  url: string;
  line: string;
}

// A draft voice of the film, as "film.json" lists them.
interface DraftVoice {
  line: string;
  file: string;
  frame: number;
  seconds: number;
  gainDb?: number;
}

export const timelineClips = reactive(new Map<string, TimelineClip>());

// What a line's clip is made from (equal inputs give the same clip) and how the decoded
// audio is placed.
interface ClipInputs {
  kind: VoiceKind;
  url: string;
  file: string; // its path in the project, for the native output
  key: string;
  place: (decoded: Decoded) => Pick<Clip, "at" | "dur" | "gainDb">;
}

const loads = new TaskQueue(3);
const kept = new Map<string, { key: string; clip: Promise<TimelineClip> }>();
let generation = 0;
let ready: Promise<void> = Promise.resolve();

whenProjectCloses(() => {
  generation++;
  kept.clear();
  timelineClips.clear();
  ready = Promise.resolve();
});

function inputsOf(project: OpenProject, line: ScriptLine, aiAllowed: boolean): ClipInputs | null {
  if (line.cut !== undefined) return null;
  const star = project.state.lines[line.id]?.star;
  const cue = star ? cueOf(project, line.id) : undefined;
  const voiceLevel = (decoded: Decoded) => voiceGainDb(project.voiceLufs, decoded.lufs);
  if (star && cue && cue.take === star && prefs().fSource === "processed") {
    const url = cueUrl(project, cue);
    return {
      kind: "cue",
      url,
      file: `processed/${cue.file}`,
      key: `cue\n${url}\n${cue.startFrame}\n${cue.frames}\n${project.voiceLufs}`,
      place: (decoded) => ({ at: cue.startFrame / project.fps, dur: cue.frames / project.fps, gainDb: voiceLevel(decoded) }),
    };
  }
  if (star) {
    const url = takeUrl(project.id, star);
    const meta = project.state.takes[star];
    const windowStart = line.window[0] / project.fps;
    return {
      kind: "take",
      url,
      file: `takes/${star}`,
      key: `take\n${url}\n${JSON.stringify([meta?.filmStart, meta?.clock, meta?.voice, windowStart])}\n${project.voiceLufs}`,
      place: (decoded) => ({ at: takeFilmStart(meta, windowStart, decoded.span), dur: decoded.buf.duration, gainDb: voiceLevel(decoded) }),
    };
  }
  const draft = aiAllowed ? ((project.film?.ai ?? []) as DraftVoice[]).find((entry) => entry.line === line.id) : undefined;
  if (!draft) return null;
  const url = studioUrl(project.id, draft.file);
  return {
    kind: "ai",
    url,
    file: draft.file,
    key: `ai\n${url}\n${draft.frame}\n${draft.seconds}\n${draft.gainDb}`,
    place: () => ({ at: draft.frame / project.fps, dur: draft.seconds, gainDb: draft.gainDb ?? 0 }),
  };
}

// A project file on the native output, which plays it only at its own rate.
export const projectSound = (file: string, decoded: Decoded) => async (rate: number) => (decoded.buf.sampleRate === rate ? { file } : null);

async function loadClip(project: OpenProject, line: string, inputs: ClipInputs): Promise<TimelineClip> {
  const decoded = await loads.run(() => services().decoded.decoded(project.id, inputs.url));
  return { line, kind: inputs.kind, url: inputs.url, ...inputs.place(decoded), load: async () => decoded.buf, sound: projectSound(inputs.file, decoded) };
}

// The clip of the inputs: the kept one when they did not change, else a new load.
function clipOf(project: OpenProject, line: string, inputs: ClipInputs): Promise<TimelineClip> {
  for (const entry of kept.values()) if (entry.key === inputs.key) return entry.clip;
  return loadClip(project, line, inputs);
}

export function refreshTimelineClips(): void {
  const project = openProject();
  const run = ++generation;
  if (!project) return;
  const current = () => run === generation && openProject() === project;
  const seen = new Set<string>();
  const pending: Promise<unknown>[] = [];
  for (const line of project.script.lines) {
    const inputs = inputsOf(project, line, prefs().fAi);
    if (!inputs) continue;
    seen.add(line.id);
    const old = kept.get(line.id);
    if (old?.key === inputs.key) continue;
    const clip = loadClip(project, line.id, inputs);
    kept.set(line.id, { key: inputs.key, clip });
    timelineClips.delete(line.id);
    pending.push(
      clip.then(
        (loaded) => {
          if (current() && kept.get(line.id)?.clip === clip) timelineClips.set(line.id, loaded);
        },
        () => {
          if (kept.get(line.id)?.clip === clip) kept.delete(line.id);
        },
      ),
    );
  }
  for (const id of [...kept.keys()]) {
    if (seen.has(id)) continue;
    kept.delete(id);
    timelineClips.delete(id);
  }
  ready = Promise.all(pending).then(() => undefined);
}

// Resolves once the clips of the latest refresh have loaded (or failed).
export const timelineClipsReady = (): Promise<void> => ready;

const overlaps = (clip: Clip, [from, to]: [number, number]) => clip.at < to && clip.at + clip.dur > from;

// The partners heard while recording a line over the range: the other lines' clips, draft
// voices only with `guideAi`, the same role's lines left out except, with `guideOwn`, its
// previous line; plus the reference track with `guideRef`. Clips that fail to load are left out.
export async function guideClips(lineId: string, range: [number, number]): Promise<Clip[]> {
  const project = openProject();
  if (!project) return [];
  const lines = project.script.lines;
  const at = lines.findIndex((line) => line.id === lineId);
  const role = lines[at]?.roleId;
  const sameRole = (line: ScriptLine) => role !== undefined && line.roleId === role;
  const ownPrevious = prefs().guideOwn ? lines.slice(0, Math.max(0, at)).filter(sameRole).at(-1) : undefined;
  const partners = lines.filter((line) => line.id !== lineId && (!sameRole(line) || line === ownPrevious));
  const loaded = await Promise.all(
    partners.map((line) => {
      const inputs = inputsOf(project, line, true);
      if (!inputs || (inputs.kind === "ai" && !prefs().guideAi)) return null;
      return clipOf(project, line.id, inputs).catch(() => null);
    }),
  );
  const clips: Clip[] = loaded.filter((clip): clip is TimelineClip => clip !== null && overlaps(clip, range));
  if (prefs().guideRef && project.film?.reference === true) clips.push(referenceClip(project.id, range));
  return clips;
}
