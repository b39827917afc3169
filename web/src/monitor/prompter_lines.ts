// The prompter's lines around one line: each in the text variant its state asks for, the
// middle one with its window length, deadline, short version, note and pronunciation.
import type { OpenProject } from "../state/project/open_project";
import type { ScriptLine } from "../model/script_model";
import type { PrompterCurrent, PrompterLine } from "./Prompter.vue";

const hardMark = /^(ЖОРСТКО|HARD):?\s*/u;

export interface PrompterLines {
  prev: PrompterLine | null;
  cur: PrompterCurrent | null;
  next: PrompterLine | null;
}

export function prompterLines(project: OpenProject, lineIndex: number | null): PrompterLines {
  const lines = project.script.lines;
  const shortChosen = (line: ScriptLine) => project.state.lines[line.id]?.short === true && !!line.short;
  const shown = (line: ScriptLine | undefined): PrompterLine | null => (line ? { id: line.id, text: shortChosen(line) ? line.short! : line.text } : null);
  const line = lineIndex !== null ? lines[lineIndex] : undefined;
  if (!line) return { prev: null, cur: null, next: null };
  const note = line.note ?? "";
  return {
    prev: shown(lines[lineIndex! - 1]),
    cur: {
      ...shown(line)!,
      len: (line.window[1] - line.window[0]) / project.fps,
      deadline: line.deadline ?? null,
      short: shortChosen(line),
      hasShort: !!line.short,
      note: note.replace(hardMark, ""),
      hard: /^(ЖОРСТКО|HARD)/u.test(note),
      pron: line.pron ?? "",
    },
    next: shown(lines[lineIndex! + 1]),
  };
}
