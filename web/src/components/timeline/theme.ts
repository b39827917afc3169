// The timeline's colours, read from the page's theme variables when it mounts.
export interface Theme {
  panel: string;
  well: string;
  press: string;
  text1: string;
  text2: string;
  text3: string;
  text4: string;
  gold: string;
  goldWash: string;
  red: string;
  record: string;
  warning: string;
  ok: string;
  info: string;
  infoWash: string;
  font: string;
}

const names: [keyof Theme, string, string][] = [
  ["panel", "--panel", "#1a1918"],
  ["well", "--well", "#0c0b0b"],
  ["press", "--raised", "#232220"],
  ["text1", "--text", "#ecebe7"],
  ["text2", "--text-2", "#a6a39d"],
  ["text3", "--text-3", "#8e8b85"],
  ["text4", "--text-4", "#4a4844"],
  ["gold", "--gold", "#f2b230"],
  ["goldWash", "--gold-wash", "rgba(242, 178, 48, 0.16)"],
  ["red", "--error-text", "#ff8080"],
  ["record", "--rec", "#d93a40"],
  ["warning", "--warn", "#e8a33d"],
  ["ok", "--ok", "#46c37b"],
  ["info", "--info", "#6aa8f0"],
  ["infoWash", "--info-wash", "rgba(106, 168, 240, 0.18)"],
  ["font", "--figures-font", "monospace"],
];

export function readTheme(element: Element): Theme {
  const style = getComputedStyle(element);
  const theme = {} as Theme;
  for (const [key, variable, fallback] of names) theme[key] = style.getPropertyValue(variable).trim() || fallback;
  return theme;
}
