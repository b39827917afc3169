import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FontList } from "../../src/bridge/command_records";
import { fontMenuItems } from "../../src/fonts/font_menu";
import { chooseFont, faceMetrics, fontState, removeFont, usableCap } from "../../src/fonts/interface_fonts";
import { answerConfirm, confirmState } from "../../src/overlays/confirm";
import { prefs } from "../../src/state/prefs";
import { setLang } from "../../src/texts/text";
import { answerIpc, settle } from "../support/ipc";

// The web view's font loading as far as these tests need it: faces that load at once, and
// the page's font set.
class FakeFace {
  constructor(
    readonly family: string,
    readonly source: unknown,
    readonly descriptors: FontFaceDescriptors = {},
  ) {}
  load() {
    return Promise.resolve(this);
  }
}
const pageFonts = new Set<FakeFace>();

const installed = (name: string, mono: boolean) => ({
  name,
  mono,
  cap: 0.7,
  variable: false,
  regular: { weight: 400, full: `${name} Regular`, postscript: `${name.replace(/ /g, "")}-Regular` },
  bold: null,
});

function freshList(): FontList {
  return {
    installed: [installed("Serif Sans", false), installed("Code Mono", true)],
    system: null,
    added: [{ id: "Mine-01234567.ttf", name: "Mine", mono: false, cap: 0.72, variable: false }],
    catalogue: [
      { id: "inter", name: "Inter", category: "sans", weights: [400, 600], mono: false, licence: "OFL-1.1", downloaded: null },
      { id: "pt-mono", name: "PT Mono", category: "mono", weights: [400], mono: true, licence: "OFL-1.1", downloaded: null },
    ],
  };
}

beforeEach(() => {
  setLang("en");
  vi.stubGlobal("FontFace", FakeFace);
  Object.defineProperty(document, "fonts", {
    configurable: true,
    value: { add: (f: FakeFace) => pageFonts.add(f), delete: (f: FakeFace) => pageFonts.delete(f), load: async () => [] },
  });
  pageFonts.clear();
  prefs.fontText = "";
  prefs.fontFigures = "";
  Object.assign(fontState, { list: freshList(), loading: "", done: 0, error: "" });
});

describe("face metrics", () => {
  it.each([
    [0.7, 100, "85%", "15%"],
    [0.7, 130, "100%", "30%"],
    [0.72, 100, "86%", "14%"],
    [0.655, 130, "97.8%", "32.3%"],
    [1.4, 100, "100%", "0%"],
    [0.1, 100, "65%", "35%"],
    [Number.NaN, 100, "85%", "15%"],
    [0, 130, "100%", "30%"],
  ])("cap %s in a line box of %s%%", (cap, line, ascent, descent) => {
    expect(faceMetrics(cap, line)).toEqual({ ascentOverride: ascent, descentOverride: descent, lineGapOverride: "0%" });
  });
  it("takes a usable cap ratio or 0.7", () => {
    expect([usableCap(0.25), usableCap(null), usableCap(-1), usableCap(0.8)]).toEqual([0.3, 0.7, 0.7, 0.8]);
  });
});

describe("the font lists", () => {
  const labels = (kind: "text" | "figures") => fontMenuItems(kind).map((item) => ("label" in item ? item.label : "—"));
  it("offers every family for text and only monospaced ones for figures", () => {
    expect(labels("text")).toEqual([
      "Default", "Inter (default)", "System", "Installed on this computer", "Serif Sans", "Code Mono",
      "Font library", "Inter", "PT Mono", "Added from a file", "Mine", "—", "Add from a file",
    ]);
    expect(labels("figures")).toEqual([
      "Default", "Plex (default)", "System", "Installed on this computer", "Code Mono", "Font library", "PT Mono",
      "Added from a file", "Mine", "—", "Add from a file",
    ]);
    prefs.fontFigures = "lib:pt-mono";
    expect(labels("figures").at(-1)).toBe("Remove font");
  });
});

describe("choosing and removing", () => {
  it("downloads a library family once, ignoring a second choice while it runs", async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const downloads: unknown[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      const name = url.replace("ipc://localhost/", "");
      if (name === "catalogue_file") return new Response("font bytes", { headers: { "content-type": "font/ttf" } });
      let answer: unknown = null;
      if (name === "download_font") {
        downloads.push(JSON.parse(init.body as string));
        await held;
        answer = { cap: 0.7, faces: [{ weight: 400, subset: "latin", file: "latin-400.ttf" }] };
      }
      return new Response(JSON.stringify(answer), { headers: { "content-type": "application/json" } });
    });
    const first = chooseFont("figures", "lib:pt-mono");
    await settle();
    expect(fontState.loading).toBe("pt-mono");
    await chooseFont("text", "lib:inter");
    release();
    await first;
    expect(downloads).toEqual([{ id: "pt-mono" }]);
    expect(prefs.fontFigures).toBe("lib:pt-mono");
    expect(prefs.fontText).toBe("");
    expect(fontState.list?.catalogue[1].downloaded?.faces.length).toBe(1);
    expect(document.documentElement.style.getPropertyValue("--mono-font")).toMatch(/^StudioFigures, 'Dubdesk Mono'/);
    const registered = [...pageFonts].map((face) => [face.family, face.descriptors.unicodeRange?.slice(0, 11)]);
    expect(registered).toEqual([["StudioFigures", "U+0000-00FF"]]);
  });

  it("a failed download keeps the choice and shows the failure", async () => {
    answerIpc((call) =>
      call.name === "download_font" ? { status: 500, json: { code: "font.download", params: { detail: "HTTP status 503" } } } : { json: null },
    );
    await chooseFont("text", "lib:inter");
    expect(prefs.fontText).toBe("");
    expect(fontState.error).toContain("HTTP status 503");
    expect(fontState.loading).toBe("");
  });

  it("removing the font both kinds use sets both back to the built-in faces", async () => {
    const calls = answerIpc((call) => (call.name === "font_file" ? { text: "bytes" } : { json: null }));
    await chooseFont("text", "file:Mine-01234567.ttf");
    await chooseFont("figures", "file:Mine-01234567.ttf");
    expect(document.documentElement.style.getPropertyValue("--text-font")).toMatch(/^StudioText, /);
    const removed = removeFont("file:Mine-01234567.ttf");
    await settle();
    expect(confirmState.value?.title).toBe("Delete the font “Mine”?");
    answerConfirm(true);
    await removed;
    expect(calls.filter((call) => call.name === "remove_font").map((call) => call.json)).toEqual([{ id: "Mine-01234567.ttf" }]);
    expect([prefs.fontText, prefs.fontFigures]).toEqual(["", ""]);
    expect(fontState.list?.added).toEqual([]);
    expect(document.documentElement.style.getPropertyValue("--text-font")).toBe("");
    expect(document.documentElement.style.getPropertyValue("--mono-font")).toBe("");
    expect(pageFonts.size).toBe(0);
  });
});
