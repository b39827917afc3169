// The master card's words: whether the master is current, and one row per figure of its
// report (the profile's checks, the loudness range, the limiter's work).
import type { MasterCheck, MasterReport } from "../bridge/command_records";
import { formatNumber, text } from "../texts/text";

export type MasterTag = { kind: "ok" | "warn" | "none"; text: string; note: string };

// `master` is the last master report of the selected profile, if any.
export function masterTag(master: MasterReport | null, current: boolean): MasterTag {
  if (master && current) return { kind: "ok", text: text("deliveryView.master.current"), note: "" };
  if (master) return { kind: "warn", text: text("deliveryView.master.stale"), note: text("deliveryView.master.staleNote") };
  return { kind: "none", text: text("deliveryView.master.none"), note: text("deliveryView.master.noneNote") };
}

export interface FigureRow {
  label: string;
  value: string;
  note: string;
  // "" without a tag.
  tag: "" | "pass" | "warn";
  tagText: string;
}

const one = (value: number) => formatNumber(value, 1);

function checkRow(check: MasterCheck): FigureRow {
  if (check.id === "roomTone") {
    return {
      label: text("deliveryView.master.roomTone"),
      value: text(check.ok ? "deliveryView.master.roomToneOn" : "deliveryView.master.roomToneOff"),
      note: check.ok ? "" : text("deliveryView.master.roomToneHint"),
      tag: check.ok ? "" : "warn",
      tagText: "",
    };
  }
  const unit = check.id === "lufs" ? "deliveryView.master.vLufs" : check.id === "truePeak" ? "deliveryView.master.vTp" : "deliveryView.master.vDb";
  const limited = check.min !== null || check.max !== null;
  const note =
    check.min !== null && check.max !== null
      ? text("deliveryView.master.range", { min: one(check.min), max: one(check.max) })
      : check.max !== null
        ? text("deliveryView.master.ceiling", { max: one(check.max) })
        : text("deliveryView.master.free");
  return {
    label: text(`deliveryView.master.${check.id}`),
    value: check.value === null ? text("mix.unmeasured") : text(unit, { v: one(check.value) }),
    note,
    tag: !limited ? "" : check.ok ? "pass" : "warn",
    tagText: !limited ? "" : text(check.ok ? "deliveryView.master.pass" : "deliveryView.master.warn"),
  };
}

function limiterRow(report: MasterReport): FigureRow {
  const limiter = report.limiter;
  const row = { label: text("deliveryView.master.limiter"), tag: "" as const, tagText: "" };
  if (!limiter) return { ...row, value: "", note: text("deliveryView.master.noLimiter") };
  const value = limiter.maxDb > 0 ? `−${one(limiter.maxDb)}` : one(0);
  const note =
    limiter.overSecs > 0
      ? text("deliveryView.master.work", {
          db: one(limiter.maxDb),
          secs: text("common.seconds", { s: one(limiter.overSecs) }),
          share: text("deliveryView.master.share", { v: one(limiter.share * 100) }),
        })
      : text("deliveryView.master.idle");
  return { ...row, value: text("deliveryView.master.vDb", { v: value }), note };
}

export function figureRows(report: MasterReport): FigureRow[] {
  const rows = report.checks.map(checkRow);
  if (report.lra !== null && report.lra !== undefined)
    rows.push({ label: text("deliveryView.master.lra"), value: text("deliveryView.master.vLu", { v: one(report.lra) }), note: "", tag: "", tagText: "" });
  rows.push(limiterRow(report));
  return rows;
}
