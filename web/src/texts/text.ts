// Interface texts by dotted key in the current language, with plural forms and "{name}"
// placeholders; the language choice, stored in web storage and followed by every window.
import { ref } from "vue";
import { en, type TextKey } from "./en";
import { uk } from "./uk";
import { isPlural, nest, type Table } from "./table";

const tables: Record<string, Table> = { en: nest(en), uk: nest(uk) };
export const languages = Object.keys(tables);
export const langStorageKey = "dubdesk.lang";

// The stored choice ("" lets the system decide) and the language in use.
export const langChoice = ref("");
export const currentLang = ref("en");

export type { TextKey };
// The rest of every key in a section ("dialogs" gives "font", "video", …).
export type KeyUnder<Section extends string, Key = TextKey> = Key extends `${Section}.${infer Rest}` ? Rest : never;
export type TextParams = Record<string, unknown>;

const pluralRules = new Map<string, Intl.PluralRules>();
const numberFormats = new Map<string, Intl.NumberFormat>();

function pluralOf(lang: string): Intl.PluralRules {
  let rules = pluralRules.get(lang);
  if (!rules) pluralRules.set(lang, (rules = new Intl.PluralRules(lang)));
  return rules;
}

// The number in the current language, without digit grouping and with a true minus sign;
// exactly `digits` decimals when given, else up to three.
export function formatNumber(value: number, digits?: number): string {
  const lang = currentLang.value;
  const key = `${lang}/${digits ?? ""}`;
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(lang, {
      useGrouping: false,
      minimumFractionDigits: digits ?? 0,
      maximumFractionDigits: digits ?? 3,
    });
    numberFormats.set(key, format);
  }
  return format.format(value).replace("-", "\u2212");
}

function leafOf(key: TextKey): unknown {
  let node: unknown = tables[currentLang.value];
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null || isPlural(node)) return undefined;
    node = (node as Table)[part];
  }
  return node;
}

function shown(value: unknown): string {
  return typeof value === "number" ? formatNumber(value) : String(value);
}

// A key without a text in the current table shows as the key itself.
export function text(key: TextKey, params?: TextParams): string {
  const leaf = leafOf(key);
  let chosen: string;
  if (typeof leaf === "string") {
    chosen = leaf;
  } else if (isPlural(leaf)) {
    const n = Number(params?.n ?? 0);
    chosen = leaf[pluralOf(currentLang.value).select(n) as keyof typeof leaf] ?? leaf.other;
  } else {
    return key;
  }
  if (!params) return chosen;
  return chosen.replace(/\{(\w+)\}/g, (whole, name: string) =>
    params[name] === undefined || params[name] === null ? whole : shown(params[name]),
  );
}

// Parts of a rich text: plain text, a key cap, or a bold run.
export type TextPart = { kind: "text" | "key" | "bold"; text: string };
export const keyPart = (text: string): TextPart => ({ kind: "key", text });
export const boldPart = (text: string): TextPart => ({ kind: "bold", text });

function isPart(value: unknown): value is TextPart {
  return typeof value === "object" && value !== null && "kind" in value && "text" in value;
}

// The text with "*bold*" runs and parameters that may be key caps or bold runs.
export function richText(key: TextKey, params: TextParams = {}): TextPart[] {
  const looked = typeof params.n === "number" ? text(key, { n: params.n }) : text(key);
  const parts: TextPart[] = [];
  looked.split("*").forEach((piece, index) => {
    const bold = index % 2 === 1;
    const inserted: TextPart[] = [];
    for (const [i, bit] of piece.split(/\{(\w+)\}/).entries()) {
      if (i % 2 === 0) {
        if (bit) inserted.push({ kind: "text", text: bit });
        continue;
      }
      const value = params[bit];
      if (value === undefined || value === null) inserted.push({ kind: "text", text: `{${bit}}` });
      else if (isPart(value)) inserted.push(value);
      else inserted.push({ kind: "text", text: shown(value) });
    }
    if (bold) parts.push(boldPart(inserted.map((part) => part.text).join("")));
    else parts.push(...inserted);
  });
  return parts;
}

// The first preferred language tag whose full form or primary part has a table; else "en".
export function systemLang(tags: readonly string[]): string {
  for (const tag of tags) {
    const lower = tag.toLowerCase();
    if (lower in tables) return lower;
    const primary = lower.split("-")[0];
    if (primary in tables) return primary;
  }
  return "en";
}

function applyStoredChoice(): void {
  const stored = localStorage.getItem(langStorageKey) ?? "";
  langChoice.value = stored in tables ? stored : "";
  currentLang.value = langChoice.value || systemLang(navigator.languages ?? [navigator.language]);
  document.documentElement.lang = currentLang.value;
}

// Stores a choice (a code without a table counts as "") and applies it.
export function setLang(code: string): void {
  localStorage.setItem(langStorageKey, code in tables ? code : "");
  applyStoredChoice();
}

// Applies the stored choice and follows its changes made in the application's other windows.
export function startLanguage(): void {
  applyStoredChoice();
  window.addEventListener("storage", (event) => {
    if (event.key === langStorageKey || event.key === null) applyStoredChoice();
  });
}
