// What the Spotting view's keys and buttons do to the selected line: window in and out, a new
// line at the picture, deletion, roles by number, moving through the lines.
import { keyOfCommand } from "../../keys/bindings";
import { clearAction, setAction, type Action } from "../../keys/command_table";
import { setStatus } from "../../state/app_state";
import { ask } from "../../overlays/confirm";
import { assignRole } from "../../state/project/cast";
import { removeLine, takesOfLine } from "../../state/project/line_ops";
import { addLine, setWindow, store } from "../../state/project/project_store";
import type { ScriptLine } from "../../model/script_model";
import { formatNumber, keyPart, richText, text } from "../../texts/text";
import { withoutStress } from "./stress";
import { spotting } from "./spotting_state";
import { cueLine, currentFrame, filmFrames, playPause, seekFilm, stepFrames } from "./transport";

export function selectedLine(): ScriptLine | null {
  const lines = store.project?.script.lines ?? [];
  return lines[Math.min(spotting.ix, lines.length - 1)] ?? null;
}

// Selects a line by its index and, unless told not to, cues the picture to it.
export function selectLine(ix: number, cue = true): void {
  const project = store.project;
  if (!project || project.script.lines.length === 0) return;
  spotting.ix = Math.min(Math.max(0, ix), project.script.lines.length - 1);
  if (cue) cueLine(project, project.script.lines[spotting.ix]);
}

// Keeps the selection on a line after the lines were re-sorted.
export function follow(line: ScriptLine): void {
  const ix = store.project?.script.lines.indexOf(line) ?? -1;
  if (ix >= 0) spotting.ix = ix;
}

export function windowIn(): void {
  const project = store.project;
  const line = selectedLine();
  if (!project || !line) return;
  const start = currentFrame(project);
  const end = line.window[1] > start ? line.window[1] : start + Math.round(project.fps / 2);
  setWindow(line.id, start, end);
  follow(line);
}

export function windowOut(): void {
  const project = store.project;
  const line = selectedLine();
  if (!project || !line) return;
  const end = currentFrame(project);
  if (end <= line.window[0]) {
    setStatus("err", () => text("markup.outBeforeIn"));
    return;
  }
  setWindow(line.id, line.window[0], end);
  follow(line);
}

export function newLine(): void {
  const project = store.project;
  if (!project) return;
  project.frames ||= filmFrames(project);
  const line = addLine(currentFrame(project), selectedLine()?.roleId);
  if (!line) return;
  follow(line);
  // The status asks for the text: the line's editor must be in sight to take it.
  spotting.tab = "lines";
  const at = line.window[0] / project.fps;
  setStatus("ok", () => richText("markup.added", { line: line.id, at: formatNumber(at, 2), key: keyPart(keyOfCommand("markup.out")) }));
}

export async function deleteLine(line: ScriptLine): Promise<void> {
  const project = store.project;
  if (!project) return;
  // A line holding takes is refused, with its reason, before any question.
  if (takesOfLine(line.id) > 0) return void removeLine(line.id);
  const plain = withoutStress(line.text);
  const agreed = await ask({
    title: text("confirm.line", { line: line.id }),
    quote: plain ? `«${plain}»` : undefined,
    body: text("confirm.lineBody", { undo: keyOfCommand("app.undo") }),
    ok: text("confirm.delete"),
  });
  if (!agreed || store.project !== project || !removeLine(line.id)) return;
  spotting.ix = Math.min(spotting.ix, Math.max(0, project.script.lines.length - 1));
  setStatus("ok", () => richText("confirm.lineGone", { line: line.id, undo: keyPart(keyOfCommand("app.undo")) }));
}

// Digits 1–9 give the selected line the cast's n-th role, 0 takes its role away.
export function giveRole(n: number): void {
  const project = store.project;
  const line = selectedLine();
  if (!project || !line) return;
  const role = n === 0 ? null : project.script.roles[n - 1];
  if (role === undefined) return;
  assignRole(line.id, role?.id ?? null);
}

const withProject = (run: (project: NonNullable<typeof store.project>) => void) => () => {
  if (store.project) run(store.project);
};
const hasLine = () => selectedLine() !== null;

// Registers the markup scope's actions while the view is mounted; answers their removal.
export function registerMarkupKeys(): () => void {
  const actions: [string, Action][] = [
    ["markup.play", { run: withProject((p) => void playPause(p)) }],
    ["markup.in", { run: windowIn, when: hasLine }],
    ["markup.out", { run: windowOut, when: hasLine }],
    ["markup.add", { run: newLine }],
    ["markup.frameFwd", { run: withProject((p) => stepFrames(p, 1)) }],
    ["markup.frameBack", { run: withProject((p) => stepFrames(p, -1)) }],
    ["markup.secFwd", { run: withProject((p) => stepFrames(p, Math.round(p.fps))) }],
    ["markup.secBack", { run: withProject((p) => stepFrames(p, -Math.round(p.fps))) }],
    ["markup.next", { run: () => selectLine(spotting.ix + 1), when: hasLine }],
    ["markup.prev", { run: () => selectLine(spotting.ix - 1), when: hasLine }],
    ["markup.home", { run: withProject((p) => seekFilm(p, 0)) }],
    ["markup.end", { run: withProject((p) => seekFilm(p, Infinity)) }],
    ["markup.delete", { run: () => void deleteLine(selectedLine()!), when: hasLine }],
    ...Array.from({ length: 10 }, (_, n): [string, Action] => [
      `markup.role.${n}`,
      { run: () => giveRole(n), when: () => hasLine() && (store.project?.script.roles.length ?? 0) >= Math.max(1, n) },
    ]),
  ];
  for (const [id, action] of actions) setAction(id, action);
  return () => {
    for (const [id, action] of actions) clearAction(id, action);
  };
}
