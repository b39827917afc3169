// The film languages the recognition knows, for the sheet's menu: the common ones first in a
// fixed order, then the rest by their names in the interface language.
import { langName } from "../../../texts/format";

export const firstLanguages = ["uk", "en", "pl", "de", "fr", "es", "it", "pt", "ja", "zh", "ko", "tr", "ar", "hi"];

// The recognition model's own language codes.
const recognised = [
  "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id", "hi", "fi", "vi", "he",
  "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg", "lt", "la", "mi", "ml", "cy", "sk", "te", "fa",
  "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br", "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa",
  "si", "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht", "ps", "tk", "nn",
  "mt", "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
];

// The model's "jw" is Javanese, whose standard code is "jv".
export const languageName = (code: string) => langName(code === "jw" ? "jv" : code);

export function otherLanguages(): string[] {
  return recognised
    .filter((code) => !firstLanguages.includes(code))
    .map((code) => ({ code, name: languageName(code) }))
    .sort((a, b) => a.name.localeCompare(b.name))
    .map((entry) => entry.code);
}
