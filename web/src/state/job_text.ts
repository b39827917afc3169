// The texts of a running job's kind and stage; a word the tables do not know shows as itself.
import { text, type TextKey } from "../texts/text";

const jobKinds = new Set(["import", "process", "export", "models", "auto", "subtitles", "separate"]);
const stageWords = new Set([
  "probe", "copy", "tracks", "scan", "picture", "conform", "finish", "video", "download", "import", "move",
  "audio", "vad", "asr", "diarize", "translate", "separate", "done", "proxy", "pack", "takes", "subtitles",
]);

export const jobKindText = (kind: string) => (jobKinds.has(kind) ? text(`jobs.kind.${kind}` as TextKey) : kind);
export const jobStageText = (stage: string) => (stageWords.has(stage) ? text(`jobs.stage.${stage}` as TextKey) : stage);
