// Type-ahead in a menu without a filter: characters typed within 800 ms of each other
// build one prefix.
const pause = 800;

export function typeAhead(now: () => number = () => Date.now()) {
  let typed = "";
  let at = -Infinity;
  return (char: string): string => {
    const t = now();
    typed = t - at > pause ? char : typed + char;
    at = t;
    return typed;
  };
}

// The first label that begins with the prefix, both lower-cased in Ukrainian rules.
export const firstMatch = (labels: (string | null)[], prefix: string): number => {
  const wanted = prefix.toLocaleLowerCase("uk");
  return labels.findIndex((label) => label !== null && label.toLocaleLowerCase("uk").startsWith(wanted));
};
