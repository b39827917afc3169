// How a settings value reads beside its slider, in the interface language: at most three
// fraction digits, no grouping, a true minus sign.
import { formatNumber, text } from "../texts/text";
import { spec, type ParamKey, type Shown } from "./recipe";

const minus = "\u2212";
const signed = (v: number) => (v > 0 ? `+${formatNumber(v)}` : formatNumber(v));

export function frequencyText(v: number): string {
  return v < 1000 ? text("fx.unit.hz", { v: formatNumber(v) }) : text("fx.unit.khz", { v: formatNumber(v / 1000) });
}

export function shownText(shown: Shown, v: number): string {
  switch (shown) {
    case "percent":
      return `${formatNumber(v)}%`;
    case "frequency":
      return frequencyText(v);
    case "signedDb":
      return text("fx.unit.db", { v: signed(v) });
    case "signedSt":
      return text("fx.unit.st", { v: signed(v) });
    case "signedHz":
      return text("fx.unit.hz", { v: signed(v) });
    case "cutDb":
      return v === 0 ? "0" : text("fx.unit.db", { v: minus + formatNumber(Math.abs(v)) });
    case "boostDb":
      return text("fx.unit.db", { v: v < 0 ? formatNumber(v) : `+${formatNumber(v)}` });
    case "db":
      return text("fx.unit.db", { v: formatNumber(Math.abs(v)) });
    case "hz":
      return text("fx.unit.hz", { v: formatNumber(v) });
    case "seconds":
      return text("fx.unit.s", { v: formatNumber(v) });
    case "bits":
      return text("fx.unit.bits", { v: formatNumber(v) });
    case "fit":
      return text("fx.upTo", { v: formatNumber(v) });
  }
}

// The value of a parameter as its slider shows it.
export function paramText(key: ParamKey, v: number): string {
  const p = spec(key);
  return p.off !== undefined && v === p.off ? text("fx.off") : shownText(p.shown, v);
}
