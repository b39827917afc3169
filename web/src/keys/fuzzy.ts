// The palette's fuzzy match: word starts and runs of consecutive letters score higher,
// skipped letters and long labels a little lower; -1 when the query's letters are not all
// found in order.
const wordBreak = new Set([" ", "·", ":", ",", ".", "/", "(", "-"]);

export function fuzzyScore(query: string, label: string): number {
  const wanted = query.toLowerCase().replace(/\s+/g, "");
  if (wanted === "") return 0;
  const hay = label.toLowerCase();
  let score = 0;
  let from = 0;
  let run = 0;
  let last = -2;
  for (const char of wanted) {
    const at = hay.indexOf(char, from);
    if (at < 0) return -1;
    run = at === last + 1 ? run + 1 : 0;
    const startsWord = at === 0 || wordBreak.has(hay[at - 1]);
    score += 1 + (startsWord ? 3 : 0) + 2 * run - 0.25 * Math.min(at - from, 3);
    last = at;
    from = at + 1;
  }
  return score - 0.01 * label.length;
}
