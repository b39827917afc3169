import { beforeEach, describe, expect, it } from "vitest";
import { errorCodes } from "../../src/bridge/error_codes";
import { en as enTexts, type TextKey } from "../../src/texts/en";
import { uk as ukTexts } from "../../src/texts/uk";
import { isPlural, type FlatTable, type Leaf } from "../../src/texts/table";
import {
  boldPart, currentLang, formatNumber, keyPart, langStorageKey, richText, setLang, startLanguage,
  systemLang, text,
} from "../../src/texts/text";
import { nativeSource } from "../support/ipc";
import { textInventory } from "./text_inventory";

const en: FlatTable = enTexts;
const uk: FlatTable = ukTexts;

const placeholders = (leaf: Leaf) =>
  [...new Set((isPlural(leaf) ? Object.values(leaf).join(" ") : leaf).match(/\{\w+\}/g) ?? [])].sort();

describe("text tables", () => {
  const inventory = Object.entries(textInventory).flatMap(([section, keys]) =>
    keys.map((key) => ({ key: `${section}.${key.replace("+", "")}`, plural: key.endsWith("+") })),
  );
  inventory.push(...errorCodes.map((code) => ({ key: `errors.${code}`, plural: false })));

  it("take every error code of the code list, in its order", () => {
    expect(errorCodes).toEqual(JSON.parse(nativeSource("config/errors.json")).codes);
    expect(errorCodes[0]).toBe("internal");
  });

  it("hold every key in both languages, plural where it must be, with the same placeholders", { timeout: 60_000 }, () => {
    const tables: Record<string, FlatTable> = { en, uk };
    for (const { key, plural } of inventory) {
      for (const [lang, table] of Object.entries(tables)) {
        expect(table[key], `${lang} ${key}`).toBeDefined();
        expect(isPlural(table[key]), `${lang} ${key} plural`).toBe(plural);
      }
      expect(placeholders(uk[key]), key).toEqual(placeholders(en[key]));
      if (plural) {
        expect(Object.keys(uk[key]).sort(), key).toEqual(["few", "many", "one", "other"]);
        expect(Object.keys(en[key]), key).toEqual(expect.arrayContaining(["one", "other"]));
      }
    }
  });

  it("list 2377 distinct keys, 66 of them plural, and no table holds a key outside them", () => {
    const known = new Set(inventory.map((entry) => entry.key));
    expect(known.size).toBe(inventory.length);
    expect(inventory.length).toBe(2377);
    expect(inventory.filter((entry) => entry.plural).length).toBe(66);
    expect(Object.keys(en).filter((key) => !known.has(key))).toEqual([]);
    expect(Object.keys(uk).filter((key) => !known.has(key))).toEqual([]);
  });
});

describe("text lookup", () => {
  beforeEach(() => setLang("en"));

  it("chooses plural forms and fills placeholders in both languages", () => {
    const cases: { lang: string; key: TextKey; params?: Record<string, unknown>; shown: string }[] = [
      { lang: "en", key: "library.linesWord", params: { n: 1 }, shown: "1 line" },
      { lang: "en", key: "library.linesWord", params: { n: 21 }, shown: "21 lines" },
      { lang: "en", key: "library.linesWord", params: { n: 1.5 }, shown: "1.5 lines" },
      { lang: "en", key: "library.linesWord", shown: "{n} lines" },
      { lang: "uk", key: "library.linesWord", params: { n: 21 }, shown: "21 репліка" },
      { lang: "uk", key: "library.linesWord", params: { n: 3 }, shown: "3 репліки" },
      { lang: "uk", key: "library.linesWord", params: { n: 12 }, shown: "12 реплік" },
      { lang: "uk", key: "library.linesWord", params: { n: 1.5 }, shown: "1,5 репліки" },
      { lang: "en", key: "status.leftHours", params: { h: 2 }, shown: "≈ 2 h {m} min left" },
      { lang: "en", key: "status.leftHours", params: { h: 1, m: null }, shown: "≈ 1 h {m} min left" },
      { lang: "en", key: "common.seconds", params: { s: 0.125 }, shown: "0.125 s" },
      { lang: "uk", key: "common.seconds", params: { s: 0.125 }, shown: "0,125 с" },
      { lang: "en", key: "common.seconds", params: { s: 1234.5 }, shown: "1234.5 s" },
      { lang: "uk", key: "common.seconds", params: { s: -2.25 }, shown: "\u22122,25 с" },
      { lang: "en", key: "errors.file.writeFailed", params: { file: "a.json" }, shown: "Couldn't write a.json" },
      // A key that a table lacks (only a cast can name one) shows as itself.
      { lang: "en", key: "no.such.key" as TextKey, shown: "no.such.key" },
    ];
    for (const { lang, key, params, shown } of cases) {
      setLang(lang);
      expect(text(key, params), `${lang} ${key} ${JSON.stringify(params)}`).toBe(shown);
    }
  });

  it("formats numbers with the given decimals and no grouping", () => {
    setLang("uk");
    expect(formatNumber(12345.6789, 1)).toBe("12345,7");
    expect(formatNumber(2, 2)).toBe("2,00");
    setLang("en");
    expect(formatNumber(-0.5)).toBe("\u22120.5");
  });

  it("splits rich text into plain, key and bold parts", () => {
    const parts = richText("status.leftHours", { h: keyPart("Esc"), m: 5 });
    expect(parts).toEqual([
      { kind: "text", text: "≈ " }, keyPart("Esc"), { kind: "text", text: " h " },
      { kind: "text", text: "5" }, { kind: "text", text: " min left" },
    ]);
    setLang("uk");
    expect(richText("library.linesWord", { n: 2 })).toEqual([{ kind: "text", text: "2 репліки" }]);
    expect(boldPart("x")).toEqual({ kind: "bold", text: "x" });
  });
});

describe("language choice", () => {
  it("follows the system's preferred languages when nothing is stored", () => {
    const cases: { tags: string[]; lang: string }[] = [
      { tags: ["uk-UA", "en-US"], lang: "uk" },
      { tags: ["de-DE"], lang: "en" },
      { tags: ["de-DE", "uk"], lang: "uk" },
      { tags: ["EN-gb", "uk-UA"], lang: "en" },
      { tags: [], lang: "en" },
    ];
    for (const { tags, lang } of cases) expect(systemLang(tags), tags.join(",")).toBe(lang);
  });

  it("stores a choice, treats an unknown one as the system's, and follows other windows", () => {
    setLang("uk");
    expect(localStorage.getItem(langStorageKey)).toBe("uk");
    expect(document.documentElement.lang).toBe("uk");
    setLang("xx");
    expect(localStorage.getItem(langStorageKey)).toBe("");
    expect(currentLang.value).toBe(systemLang(navigator.languages));

    startLanguage();
    localStorage.setItem(langStorageKey, "uk");
    window.dispatchEvent(new StorageEvent("storage", { key: langStorageKey, newValue: "uk" }));
    expect(currentLang.value).toBe("uk");
    expect(text("win.minimize")).toBe("Згорнути");
  });
});
