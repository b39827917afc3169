// What the booth window shows: the project, its picture, the lines around the current one,
// the take label, the recording mode and the running pass's timing.
import type { PassTiming } from "../monitor/cue_visual";
import type { PrompterCurrent, PrompterLine } from "../monitor/Prompter.vue";
import { prompterLines } from "../monitor/prompter_lines";
import type { OpenProject } from "../state/project/open_project";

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
  const booth: BoothScene["mode"] = mode === "rec" || mode === "rehearse" ? mode : "idle";
  return {
    project: project.project.short || project.project.title,
    picture: project.picture ? pictureUrl : null,
    ...prompterLines(project, lineIndex),
    take,
    mode: booth,
    pass: booth === "idle" ? null : pass,
  };
}
