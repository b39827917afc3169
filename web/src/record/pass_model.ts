// A recording pass: what it records, where on the film it starts and ends, and what it
// holds while it runs.
import type { Clip } from "../audio/clip_player";
import type { PassTiming } from "../monitor/cue_visual";
import type { OpenProject } from "../state/project/open_project";
import { currentRevision, type ScriptLine } from "../model/script_model";
import { textKey } from "../model/text_key";
import type { ScheduledBeep } from "./pass_beeps";
import type { RolledPart } from "./pass_punch";
import type { PassServices } from "./pass_services";
import { freeCountIn, passEnd, takeNumberAfter, type Cover } from "./pass_timing";

// The running pass's waveform on the film's time, as the timeline draws it.
export interface LiveSegments {
  segs: { at: number; peaks: ArrayLike<number> }[];
  rec: boolean;
  label: string;
}

export interface Pass {
  s: string;
  line: string;
  variant: "short" | "full";
  said: { textKey: string; rev: number };
  ws: number;
  we: number;
  len: number;
  from: number;
  pre: number;
  beat: number;
  usePic: boolean;
  useBeeps: boolean;
  leader: boolean;
  keep: boolean;
  capturing: boolean;
  // Whether the picture stalled while its clock was the pass's (the take may be off then),
  // and the longest time it stood, in ms, whichever clock the pass ran on.
  stalled: boolean;
  stallMs: number;
  beeps: ScheduledBeep[];
  beepOff: number | null;
  // Its sounds and beeps play on the native output, whose film clock is the pass's.
  native: boolean;
  guide: Clip[];
  quiet: Clip[];
  cue: Clip[];
  shown: Float32Array | null;
  timers: number[];
  abort: AbortController;
  n: number;
  capture: string;
  rolled: RolledPart[];
  punch: number;
  free: boolean;
  covers: Cover[];
  rolling: boolean;
  end: number;
  liveIx: number;
  timing: PassTiming;
  tag: string;
}


export interface StartOptions {
  rehearse?: boolean;
  punch?: { n: number; parts: RolledPart[]; at: number; line: string };
}

// What kind of pass is wanted.
export interface PassChoice {
  rehearse: boolean;
  punch?: StartOptions["punch"];
  free: boolean;
  covers: Cover[];
}

// What the pass needs of the desk: a picture to run, the film's length and a capture id.
export interface PassEnv {
  picture: boolean;
  duration: number;
  capture: string;
}

export function newPass(services: Pick<PassServices, "prefs" | "countIn">, project: OpenProject, line: ScriptLine, how: PassChoice, env: PassEnv): Pass {
  const { prefs, countIn } = services;
  const { punch, free, covers } = how;
  const fps = project.fps;
  const beat = countIn.beatSeconds(prefs.beat, fps);
  const ws = line.window[0] / fps;
  const we = free ? ws : line.window[1] / fps;
  const usePic = env.picture && project.picture && prefs.withPicture;
  const short = project.state.lines[line.id]?.short === true && Boolean(line.short);
  const session = typeof project.state.preroll === "number" ? project.state.preroll : null;
  const freeCount = freeCountIn(prefs, countIn.countInSeconds(beat));
  const keep = !how.rehearse || punch !== undefined;
  let from: number;
  let pre: number;
  if (punch) {
    from = Math.max(usePic ? 0 : -Infinity, punch.at - (session ?? prefs.preroll));
    pre = Math.max(0, ws - from);
  } else if (free) {
    pre = freeCount.pre;
    from = ws - pre;
  } else {
    pre = countIn.prerollSeconds(beat, session);
    from = (covers[0]?.ws ?? ws) - pre;
  }
  const first = covers[0] ?? { ws, we };
  const useBeeps = free ? freeCount.beeps : prefs.beeps && !punch;
  const leader = usePic && from < 0;
  const duration = env.duration;
  const timing: PassTiming = { ws: first.ws, len: first.we - first.ws, beat, pre, beeps: useBeeps, leader };
  return {
    s: project.id,
    line: line.id,
    variant: short ? "short" : "full",
    said: { textKey: textKey(short ? line.short! : line.text), rev: currentRevision(project.script) },
    ws: first.ws,
    we: first.we,
    len: first.we - first.ws,
    from,
    pre,
    beat,
    usePic,
    useBeeps,
    leader,
    keep,
    capturing: false,
    stalled: false,
    stallMs: 0,
    beeps: [],
    beepOff: null,
    native: false,
    guide: [],
    quiet: [],
    cue: [],
    shown: null,
    timers: [],
    abort: new AbortController(),
    n: punch?.n ?? takeNumberAfter(line.id, [project.takes, project.trash]),
    capture: env.capture,
    rolled: punch?.parts ?? [],
    punch: punch?.at ?? -Infinity,
    free,
    covers,
    rolling: covers.length > 0 && prefs.keepRolling,
    end: passEnd({ rolling: covers.length > 0 && prefs.keepRolling, duration, covers, we, punch: punch?.at ?? -Infinity, postroll: prefs.postroll }),
    liveIx: 0,
    timing,
    tag: "",
  };
}
