// The Record view's timeline lanes, from what the view has on show: the picture's stills,
// the lines by role, the film's sound, the other lines' voices, the comp draft, the running
// pass and the current line's newest takes.
import type { Clip, Lane, Still } from "../../components/timeline/types";
import type { LiveSegments } from "../../record/pass_model";
import type { Role, ScriptLine } from "../../model/script_model";
import { text } from "../../texts/text";
import { roleColour } from "../markup/spotting_state";

export const maxTakeLanes = 6;
export const aiVoiceColour = "#6d6a86";
export const voiceColour = "#5f9a78";
export const phraseColour = "#6aa8f0";
export const pickedColour = "#c99a3a";
export const takeColour = "#7d8a99";

export interface VoiceClip {
  lineId: string;
  at: number;
  dur: number;
  kind: string;
}

export interface CompPhrase {
  id: string;
  take: number;
  at: number;
  dur: number;
  peaks?: ArrayLike<number>;
  selected?: boolean;
}

export interface TakeOnShow {
  file: string;
  n: number;
  at: number;
  dur: number;
  peaks?: ArrayLike<number>;
  syncWarn: boolean;
}

export interface LiveOnShow {
  take: number | null; // null for a rehearsal
  segments: () => LiveSegments | null;
}

export interface LaneInputs {
  lines: readonly ScriptLine[];
  roles: readonly Role[];
  fps: number;
  currentId: string | null;
  selectedIds: ReadonlySet<string>;
  pickedLines: ReadonlySet<string>;
  usable: (line: ScriptLine) => boolean;
  thumbs: Still[] | null; // only with a picture
  bed: ArrayLike<number> | null;
  voices: readonly VoiceClip[]; // the timeline clips of every line but the current one
  comp: readonly CompPhrase[] | null; // null without a comp draft
  live: LiveOnShow | null;
  takes: readonly TakeOnShow[]; // the current line's decoded takes
  pickedTake: string | null;
  selectedTake: string | null;
}

const peakRate = 200;

// One lane per role in cast order and one for lines without a role; a single lane without
// a cast.
function byRole<T>(
  roles: readonly Role[],
  items: readonly T[],
  roleOf: (item: T) => string | undefined,
  lane: (id: string, label: string | null, items: T[]) => Lane,
): Lane[] {
  if (roles.length === 0) return [lane("", null, [...items])];
  const groups = [...roles.map((role) => ({ id: role.id as string | undefined, name: role.name })), { id: undefined, name: text("roles.none") }];
  return groups.map((group) => lane(group.id ?? "none", group.name, items.filter((item) => roleOf(item) === group.id)));
}

export function recordLanes(inputs: LaneInputs): Lane[] {
  const { lines, roles, fps } = inputs;
  const lanes: Lane[] = [];
  if (inputs.thumbs) lanes.push({ id: "pic", label: text("rec.lane.picture"), h: 34, thumbs: inputs.thumbs });

  const lineClip = (line: ScriptLine): Clip => ({
    id: line.id,
    at: line.window[0] / fps,
    dur: (line.window[1] - line.window[0]) / fps,
    label: (inputs.pickedLines.has(line.id) ? "✓ " : "") + line.id,
    color: roleColour(roles, line.roleId),
    selected: line.id === inputs.currentId || inputs.selectedIds.has(line.id),
    dim: !inputs.usable(line),
  });
  lanes.push(
    ...byRole(roles, lines, (line) => line.roleId, (id, name, own) => ({
      id: `lines:${id}`,
      label: name ?? text("rec.lane.lines"),
      h: 22,
      clips: own.map(lineClip),
    })),
  );

  if (inputs.bed) lanes.push({ id: "bed", label: text("rec.lane.bed"), h: 26, wave: inputs.bed, waveDur: inputs.bed.length / peakRate });

  const roleOfLine = new Map(lines.map((line) => [line.id, line.roleId]));
  const voiceClip = (voice: VoiceClip): Clip => {
    const roleId = roleOfLine.get(voice.lineId);
    return {
      id: voice.lineId,
      at: voice.at,
      dur: voice.dur,
      label: voice.lineId,
      color: voice.kind === "ai" ? aiVoiceColour : roles.some((role) => role.id === roleId) ? roleColour(roles, roleId) : voiceColour,
      dim: true,
    };
  };
  lanes.push(
    ...byRole(roles, inputs.voices, (voice) => roleOfLine.get(voice.lineId), (id, name, own) => ({
      id: `voices:${id}`,
      label: name === null ? text("rec.lane.voices") : text("rec.lane.roleVoices", { role: name }),
      h: 26,
      clips: own.map(voiceClip),
    })),
  );

  if (inputs.comp) {
    const clips = inputs.comp.map((phrase): Clip => ({
      id: phrase.id,
      at: phrase.at,
      dur: phrase.dur,
      label: String(phrase.take),
      color: phraseColour,
      peaks: phrase.peaks,
      selected: phrase.selected,
      drag: "window",
    }));
    lanes.push({ id: "comp", label: text("rec.comp"), h: 30, clips });
  }

  if (inputs.live) {
    const { take } = inputs.live;
    lanes.push({ id: "live", label: take === null ? text("rec.rehearsal") : text("takes.take", { take }), h: 30, live: inputs.live.segments });
  }

  const newest = [...inputs.takes].sort((a, b) => b.n - a.n).slice(0, maxTakeLanes);
  for (const take of newest) {
    const picked = take.file === inputs.pickedTake;
    lanes.push({
      id: `take:${take.file}`,
      label: text("takes.take", { take: take.n }),
      h: 30,
      clips: [{
        id: take.file,
        at: take.at,
        dur: take.dur,
        label: (picked ? "✓ " : "") + String(take.n),
        color: picked ? pickedColour : takeColour,
        selected: take.file === inputs.selectedTake,
        warn: take.syncWarn,
        peaks: take.peaks,
        drag: "move",
      }],
    });
  }
  return lanes;
}
