// The desk's timeline lanes: the dialogue envelope, a lane of clips per role with its
// envelope, and the bed with its waveform and envelope (the ducking curve as its ghost).
import type { Clip, Lane, Still } from "../../components/timeline/types";
import type { Role, ScriptLine } from "../../bridge/project_records";
import { mixRate, pointsOfKnots } from "../../mix/envelope";
import { bedKind, clipOf, duckOf, laneKnots, stripOf } from "../../mix/mix_doc";
import type { Mix, MixManifest } from "../../mix/mix_records";
import type { DeskStrip } from "../../mix/desk_strips";
import { text } from "../../texts/text";
import { roleColour } from "../markup/spotting_state";

export interface LaneInputs {
  roles: readonly Role[];
  lines: readonly ScriptLine[];
  fps: number;
  mix: Mix;
  manifest: MixManifest | null;
  strips: readonly DeskStrip[];
  solo: readonly string[];
  pick: string;
  shown: readonly string[];
  selected: { lane: string; index: number } | null;
  bedPeaks: Float32Array | null;
  thumbs: Still[] | null;
  // The processed clips' waveforms by file, once decoded.
  waves: ReadonlyMap<string, ArrayLike<number>>;
}

export const envLaneId = (lane: string) => `env:${lane}`;
export const laneOfEnvId = (id: string) => (id.startsWith("env:") ? id.slice(4) : null);

function envLane(inputs: LaneInputs, lane: string, label: string, h: number, ghost?: [number, number][]): Lane | null {
  const knots = laneKnots(inputs.mix, lane);
  if (knots.length === 0 && !inputs.shown.includes(lane)) return null;
  const sel = inputs.selected?.lane === lane ? inputs.selected.index : null;
  return { id: envLaneId(lane), label, h, env: { points: pointsOfKnots(knots), sel, ...(ghost ? { ghost } : {}) } };
}

export function mixLanes(inputs: LaneInputs): Lane[] {
  const { manifest, mix } = inputs;
  const lanes: Lane[] = [];
  if (inputs.thumbs) lanes.push({ id: "pic", label: text("mixDesk.picture"), h: 34, thumbs: inputs.thumbs });
  const dialogue = envLane(inputs, "dialogue", text("mixInspector.titles.dialogue"), 34);
  if (dialogue) lanes.push(dialogue);
  const unprocessed = new Set([...(manifest?.missing ?? []), ...(manifest?.stale ?? [])]);
  const known = new Set(inputs.roles.map((role) => role.id));
  for (const strip of inputs.strips) {
    if (strip.role === null) continue;
    const role = strip.role;
    const inRole = (roleId: string | undefined) => (role === "" ? !roleId || !known.has(roleId) : roleId === role);
    const colour = roleColour(inputs.roles, role || undefined);
    const soloedOut = inputs.solo.length > 0 && !inputs.solo.includes(role);
    const dim = stripOf(mix, role).mute || soloedOut;
    const clips: Clip[] = (manifest?.clips ?? [])
      .filter((clip) => !clip.stale && (clip.role === role || (role === "" && !known.has(clip.role))))
      .map((clip) => {
        const settings = clipOf(mix, clip.take);
        const peaks = inputs.waves.get(clip.file);
        return {
          ...(peaks ? { peaks } : {}),
          id: clip.line, at: clip.start / mixRate, dur: clip.len / mixRate, label: clip.line, color: colour, dim,
          selected: inputs.pick === `clip:${clip.line}`,
          shape: { db: settings.db, fadeIn: settings.fadeIn / mixRate, fadeOut: settings.fadeOut / mixRate },
        };
      });
    for (const line of inputs.lines) {
      if (!unprocessed.has(line.id) || !inRole(line.roleId)) continue;
      clips.push({ id: `warn:${line.id}`, at: line.window[0] / inputs.fps, dur: (line.window[1] - line.window[0]) / inputs.fps, label: text("mixDesk.unprocessed", { id: line.id }), color: "#777", warn: true });
    }
    lanes.push({ id: strip.id, label: strip.name, h: 30, clips });
    const volume = envLane(inputs, `role:${role}`, text("mixDesk.envLane"), 30);
    if (volume) lanes.push(volume);
  }
  if (bedKind(mix) !== "none") {
    const peaks = inputs.bedPeaks;
    lanes.push({ id: "bed", label: text("mixInspector.titles.bed"), h: 34, ...(peaks ? { wave: peaks, waveDur: peaks.length / 200 } : {}) });
    const ghost = duckOf(mix).on && manifest?.bed ? pointsOfKnots(manifest.bed.lane) : undefined;
    const bedEnv = envLane(inputs, "bed", text("mixDesk.envLane"), 30, ghost);
    if (bedEnv) lanes.push(bedEnv);
  }
  return lanes;
}
