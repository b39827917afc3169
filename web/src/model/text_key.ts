// The fingerprint of the words of a line, the same as the native side computes for takes
// and reports: stress marks (U+0301) dropped, Unicode white space collapsed to single
// blanks, 64-bit FNV-1a over the UTF-8 bytes, as 16 lowercase hex digits.

export const emptyTextKey = "cbf29ce484222325";

// Unicode's White_Space property (JavaScript's \s differs: it lacks U+0085 and has U+FEFF).
const blanks = /[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/u;
const blank = new RegExp(`^${blanks.source}$`, "u");
export const isBlank = (char: string): boolean => blank.test(char);
const offsetBasis = 14695981039346656037n;
const prime = 1099511628211n;
const mask = (1n << 64n) - 1n;
const encoder = new TextEncoder();

const memo = new Map<string, string>();
const memoLimit = 4000;

function compute(text: string): string {
  const words = text.replaceAll("\u0301", "").split(blanks).filter((word) => word !== "");
  let hash = offsetBasis;
  for (const byte of encoder.encode(words.join(" "))) hash = ((hash ^ BigInt(byte)) * prime) & mask;
  return hash.toString(16).padStart(16, "0");
}

export function textKey(text: string): string {
  let key = memo.get(text);
  if (key === undefined) {
    if (memo.size > memoLimit) memo.clear();
    key = compute(text);
    memo.set(text, key);
  }
  return key;
}
