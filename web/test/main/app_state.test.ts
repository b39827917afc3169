import { describe, expect, it } from "vitest";
import { appState, followJob, setStatus } from "../../src/state/app_state";

describe("the job a status bar shows", () => {
  it.each([
    ["a running job shows", { kind: "process", stage: "scan", done: 0.4 }, { kind: "process", stage: "scan", done: 0.4 }],
    ["a finished job goes", { kind: "process", stage: "done", done: 1 }, null],
    ["a finished import stays until its screen clears it", { kind: "import", stage: "finish", done: 1 }, { kind: "import", stage: "finish", done: 1 }],
    ["an unknown fraction stays", { kind: "auto", stage: "asr", done: null }, { kind: "auto", stage: "asr", done: null }],
  ])("%s", (_, event, expected) => {
    followJob({ kind: "export", stage: "video", done: 0.1 });
    followJob(event);
    expect(appState.job).toEqual(expected);
  });
});

describe("setStatus", () => {
  it("replaces the status only when something differs, with the kind's icon by default", () => {
    setStatus("ok", "Saved.");
    const first = appState.status;
    expect(first.icon).toBe("check");
    setStatus("ok", [{ kind: "text", text: "Saved." }]);
    expect(appState.status).toBe(first);
    setStatus("ok", "Saved.", "star");
    expect(appState.status).not.toBe(first);
    const second = appState.status;
    setStatus("ok", "Saved.", "star", []);
    expect(appState.status).not.toBe(second);
    setStatus("err", "Saved.");
    expect(appState.status.icon).toBe("alert");
  });
});

describe("texts that follow the language", () => {
  it("a status and a banner given as functions are made again in the new language", async () => {
    const { setLang, text } = await import("../../src/texts/text");
    const { showBanner } = await import("../../src/state/app_state");
    const { nextTick } = await import("vue");
    setLang("en");
    setStatus("err", () => text("recovery.unreadable", { reason: "x" }));
    showBanner(() => text("app.close.unsaved", { n: 2 }));
    setLang("uk");
    await nextTick();
    expect(appState.status.parts[0].text).toBe(text("recovery.unreadable", { reason: "x" }));
    expect(appState.status.parts[0].text).not.toContain("recovery list");
    expect(appState.banner?.msg).toBe(text("app.close.unsaved", { n: 2 }));
    setLang("en");
    await nextTick();
    expect(appState.banner?.msg).toBe("There are unsaved takes (2). Save or download them before closing.");
  });
});
