// Lists, dates and language names in the interface language.
import { currentLang } from "./text";

export const formatList = (items: string[], style: Intl.ListFormatStyle = "long"): string =>
  new Intl.ListFormat(currentLang.value, { type: "conjunction", style }).format(items);

export const formatDate = (value: string | number | Date, options: Intl.DateTimeFormatOptions = { dateStyle: "medium", timeStyle: "short" }): string => {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? String(value) : new Intl.DateTimeFormat(currentLang.value, options).format(date);
};

// A language's name in its own words ("English", "Українська") or in the interface language.
export function langName(code: string, inOwnWords = false): string {
  try {
    const name = new Intl.DisplayNames([inOwnWords ? code : currentLang.value], { type: "language" }).of(code) ?? code;
    return name.charAt(0).toLocaleUpperCase(code) + name.slice(1);
  } catch {
    return code;
  }
}
