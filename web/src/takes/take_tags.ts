// The warning and provenance tags of a take row, from its metadata, its quality check and
// its line.
import type { ScriptLine, TakeMeta } from "../model/script_model";
import { takeTextStale } from "../model/script_model";
import { takeName } from "../playback/take_audio";
import { formatNumber, text } from "../texts/text";
import { qcTime, qcVerdict, validQc, type QcThresholds } from "./qc_judge";
import { signedFrames } from "./row_timing";

export type TagKind = "clip" | "peak" | "noise" | "pop" | "beeps" | "partners" | "sync" | "nudge" | "comp" | "pass" | "edit" | "author" | "oldText";

export interface TakeTag {
  kind: TagKind;
  label: string;
  tip?: string;
  at?: number; // a tag that plays from this time when clicked
  bad?: boolean;
}

export interface TagFacts {
  meta: TakeMeta | undefined;
  line: ScriptLine | undefined;
  fps: number;
  limits: QcThresholds;
  // The number of takes cut from the same pass.
  passTakes: number;
}

const peakLimit = -1;
const round = (value: number) => formatNumber(Math.round(value));

export function takeTags({ meta, line, fps, limits, passTakes }: TagFacts): TakeTag[] {
  const tags: TakeTag[] = [];
  const qc = validQc(meta?.qc) ? meta.qc : null;
  const verdict = qc && qcVerdict(qc, limits);
  if (qc && verdict?.clip) {
    const at = qc.clips[0] ?? 0;
    tags.push({ kind: "clip", label: text("qc.clip"), tip: text("qc.clipTip", { n: qc.clipped, at: qcTime(at) }), at, bad: true });
  } else if (typeof meta?.peak === "number" && meta.peak > peakLimit) {
    tags.push({ kind: "peak", label: text("takeList.peak"), tip: text("takeList.peakHint") });
  }
  if (qc && verdict?.noise && typeof qc.floor === "number") {
    const tip =
      typeof qc.snr === "number"
        ? text("qc.noiseTip", { floor: round(qc.floor), snr: round(qc.snr), limit: formatNumber(limits.floor), snrLimit: formatNumber(limits.snr) })
        : text("qc.noiseTipNoVoice", { floor: round(qc.floor), limit: formatNumber(limits.floor) });
    tags.push({ kind: "noise", label: text("qc.noise"), tip });
  } else if (qc && verdict?.noise) {
    // Judged by the SNR alone: the floor was not measurable.
    tags.push({ kind: "noise", label: text("qc.noise"), tip: `${text("qc.snr")} ${round(qc.snr ?? 0)} dB` });
  }
  if (qc && qc.plosives.length > 0) {
    const at = qc.plosives[0];
    const one = qc.plosives.length === 1;
    tags.push({
      kind: "pop",
      label: one ? `${text("qc.plosive")} ${qcTime(at)}` : text("qc.plosives", { n: qc.plosives.length }),
      tip: one ? text("qc.plosiveTip", { at: qcTime(at) }) : text("qc.plosivesTip", { times: qc.plosives.map(qcTime).join(", ") }),
      at,
    });
  }
  if (typeof meta?.beepLeak === "number") tags.push({ kind: "beeps", label: text("takeList.beeps"), tip: text("takeList.beepsHint", { db: round(meta.beepLeak) }) });
  if (typeof meta?.guideLeak === "number") tags.push({ kind: "partners", label: text("takeList.partners"), tip: text("takeList.partnersHint", { db: round(meta.guideLeak) }) });
  if (meta?.syncWarn) tags.push({ kind: "sync", label: text("takeList.sync"), tip: text("takeList.syncHint") });
  if (typeof meta?.nudge === "number" && meta.nudge !== 0)
    tags.push({ kind: "nudge", label: signedFrames(Math.round(meta.nudge * fps)), tip: text("takeList.nudgedHint") });
  if (meta?.kind === "comp") tags.push({ kind: "comp", label: text("takeList.comp") });
  if (typeof meta?.pass === "string") tags.push({ kind: "pass", label: text("takeList.fromPass"), tip: text("takeList.fromPassHint", { n: passTakes }) });
  if (meta?.kind === "edit")
    tags.push({ kind: "edit", label: text("takeList.edited"), ...(meta.source ? { tip: text("takeList.editOf", { take: takeName(meta.source) }) } : {}) });
  if (typeof meta?.author === "string" && meta.author.trim()) tags.push({ kind: "author", label: meta.author });
  if (line && takeTextStale(line, meta)) {
    const tip = typeof meta?.rev === "number" ? text("takeList.oldTextRev", { rev: meta.rev }) : text("takeList.oldTextHint");
    tags.push({ kind: "oldText", label: text("takeList.oldText"), tip });
  }
  return tags;
}
