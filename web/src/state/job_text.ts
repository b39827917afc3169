// The texts of a running job's kind and stage. A processing run and a delivery of clips name
// the line they are at; any other word the tables do not know shows as itself.
import { text, type TextKey } from "../texts/text";

const jobKinds = new Set(["import", "process", "export", "models", "auto", "subtitles", "separate"]);
const stageWords = new Set([
  "probe", "copy", "tracks", "scan", "picture", "conform", "finish", "video", "download", "import", "move",
  "audio", "vad", "asr", "diarize", "translate", "separate", "done", "proxy", "pack", "takes", "subtitles",
  "mix", "level", "master", "encode", "check", "stems", "originals",
]);
const lineKinds = new Set(["process", "export"]);

export const jobKindText = (kind: string) => (jobKinds.has(kind) ? text(`jobs.kind.${kind}` as TextKey) : kind);
export function jobStageText(stage: string, kind = ""): string {
  if (stageWords.has(stage)) return text(`jobs.stage.${stage}` as TextKey);
  return stage !== "" && lineKinds.has(kind) ? text("jobs.stage.line", { line: stage }) : stage;
}
