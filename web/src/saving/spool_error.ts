// The upload failure as the spool keeps it: the native side takes a record of at most 2000
// bytes of JSON, so a long record is cut down to its code and a shortened detail.
import type { ErrorRecord } from "../bridge/errors";

export const largestSpoolError = 2000;
const longestCode = 200;
const ellipsis = "…";

const encoder = new TextEncoder();
const jsonBytes = (value: unknown): number => encoder.encode(JSON.stringify(value)).length;

// Lone surrogates cannot travel in a header; they become U+FFFD.
const wellFormed = (value: string): string =>
  value.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");

// The first `count` characters, never splitting a surrogate pair.
const firstCharacters = (value: string, count: number): string => Array.from(value).slice(0, count).join("");

export function fitSpoolError(record: ErrorRecord): ErrorRecord {
  const whole = JSON.parse(JSON.stringify(record, (_, value: unknown) => (typeof value === "string" ? wellFormed(value) : value))) as ErrorRecord;
  // Numbers are written alike on both sides only within a few bytes; keep room for that.
  if (jsonBytes(whole) <= largestSpoolError - 64) return whole;
  const code = firstCharacters(whole.code, longestCode);
  const detail = whole.params?.detail;
  if (typeof detail !== "string" || detail === "") return { code };
  const characters = Array.from(detail);
  const shortened = (n: number): ErrorRecord => ({ code, params: { detail: characters.slice(0, n).join("") + ellipsis } });
  // The longest start of the detail that still fits.
  let [lo, hi] = [0, characters.length];
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (jsonBytes(shortened(mid)) <= largestSpoolError) lo = mid;
    else hi = mid - 1;
  }
  return lo > 0 ? shortened(lo) : { code };
}
