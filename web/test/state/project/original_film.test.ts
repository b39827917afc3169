// The missing original's message and its "Find original" action: a cancelled dialog does
// nothing, a film taken in replaces the project's film and original, a failure says why,
// and an answer for a project that closed meanwhile is dropped.
import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../../../src/state/app_state";
import type { OpenProject } from "../../../src/state/project/open_project";
import { relinkOriginal, showOriginalMissing } from "../../../src/state/project/original_film";
import { answerIpc, type Answer, type Call } from "../../support/ipc";

const project = () =>
  ({ id: "p1", film: { rate: { num: 25, den: 1 } }, original: { state: "missing", name: "/old/film.mov" }, closed: new AbortController() }) as unknown as OpenProject;
const statusText = () => appState.status.parts.map((part) => part.text).join("");

function answering(relink: Answer, onOpen: () => void = () => {}): Call[] {
  return answerIpc((call) => {
    if (call.name === "relink_original") return relink;
    if (call.name === "open_project") {
      onOpen();
      return { json: { film: { rate: { num: 25, den: 1 }, frames: 250 }, original: { state: "here", name: "/new/film.mov" } } };
    }
    return { json: null };
  });
}

beforeEach(() => void (appState.status = { kind: "idle", parts: [], icon: "info", actions: [] }));

describe("the missing original", () => {
  it("is said with the action that finds it", async () => {
    const open = project();
    const calls = answering({ json: true });
    showOriginalMissing(open);
    expect(statusText()).toBe("The original video wasn't found (/old/film.mov). Everything but the MP4 with picture works from the project's copy.");
    expect(appState.status.actions.map((action) => action.label)).toEqual(["Find original"]);
    appState.status.actions[0].run();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls.map((call) => [call.name, call.json])).toEqual([["relink_original", { id: "p1", title: "Original video" }], ["open_project", { id: "p1" }]]);
    expect(open.original).toEqual({ state: "here", name: "/new/film.mov" });
    expect(open.film?.frames).toBe(250);
    expect([appState.status.kind, statusText()]).toEqual(["ok", "The original is back: /new/film.mov."]);
  });

  it("does nothing for a cancelled dialog, says why a relink failed, and drops an answer after the project closed", async () => {
    const open = project();
    const cancelled = answering({ json: false });
    await relinkOriginal(open);
    expect(cancelled.map((call) => call.name)).toEqual(["relink_original"]);
    expect(statusText()).toBe("");

    answering({ status: 400, json: { code: "import.noOriginal" } });
    await relinkOriginal(open);
    expect(appState.status.kind).toBe("err");
    expect(statusText()).toMatch(/^The original wasn't relinked: /);

    appState.status = { kind: "idle", parts: [], icon: "info", actions: [] };
    answering({ json: true }, () => open.closed.abort());
    await relinkOriginal(open);
    expect(open.original).toEqual({ state: "missing", name: "/old/film.mov" });
    expect(statusText()).toBe("");
  });
});
