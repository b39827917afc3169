// What the booth window shows: the project, its picture, the lines around the current one,
// the take label, the recording mode and the running pass's timing.
import type { PassTiming } from "../monitor/cue_visual";
import type { PrompterCurrent, PrompterLine } from "../monitor/Prompter.vue";
import type { OpenProject } from "../state/project/open_project";
import type { ScriptLine } from "../state/project/script_model";

export interface BoothScene {
  project: string;
  picture: string | null;
  prev: PrompterLine | null;
  cur: PrompterCurrent | null;
  next: PrompterLine | null;
  take: string;
  mode: "rec" | "rehearse" | "idle";
  pass: PassTiming | null;
}

const hardMark = /^(ЖОРСТКО|HARD):?\s*/u;

export interface SceneInputs {
  project: OpenProject | null;
  lineIndex: number | null; // the live line of a running pass, else the selected line
  pictureUrl: string | null;
  take: string;
  mode: string;
  pass: PassTiming | null;
}

export function boothScene({ project, lineIndex, pictureUrl, take, mode, pass }: SceneInputs): BoothScene | null {
  if (!project) return null;
  const lines = project.script.lines;
  const shortChosen = (line: ScriptLine) => project.state.lines[line.id]?.short === true && !!line.short;
  const shown = (line: ScriptLine | undefined): PrompterLine | null => (line ? { id: line.id, text: shortChosen(line) ? line.short! : line.text } : null);
  const line = lineIndex !== null ? lines[lineIndex] : undefined;
  let cur: PrompterCurrent | null = null;
  if (line) {
    const note = line.note ?? "";
    cur = {
      ...shown(line)!,
      len: (line.window[1] - line.window[0]) / project.fps,
      deadline: line.deadline ?? null,
      short: shortChosen(line),
      hasShort: !!line.short,
      note: note.replace(hardMark, ""),
      hard: /^(ЖОРСТКО|HARD)/u.test(note),
      pron: line.pron ?? "",
    };
  }
  const booth: BoothScene["mode"] = mode === "rec" || mode === "rehearse" ? mode : "idle";
  return {
    project: project.project.short || project.project.title,
    picture: project.picture ? pictureUrl : null,
    prev: line ? shown(lines[lineIndex! - 1]) : null,
    cur,
    next: line ? shown(lines[lineIndex! + 1]) : null,
    take,
    mode: booth,
    pass: booth === "idle" ? null : pass,
  };
}
