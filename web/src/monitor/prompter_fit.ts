// The prompter's fitting factor: 1 when the text fits, else the largest of five halvings
// between 0.4 and 1 that fits; never below 0.4.
export const smallestFit = 0.4;

export function fitFactor(fits: (factor: number) => boolean): number {
  if (fits(1)) return 1;
  let low = smallestFit;
  let high = 1;
  for (let i = 0; i < 5; i++) {
    const mid = (low + high) / 2;
    if (fits(mid)) low = mid;
    else high = mid;
  }
  return low;
}
