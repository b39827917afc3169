// The take proofs of the Record view over answers recorded from the native proof tests: the
// tiny recognition model hears "Hello," and "world" in every take.
import { afterEach, describe, expect, it } from "vitest";
import { appState } from "../../src/state/app_state";
import { prefs } from "../../src/state/prefs";
import { store, undo } from "../../src/state/project/project_store";
import { canFill, fillText, fills, forgetProofs, loadProofs, proofAvailable, proofForPrompter, proofs, proofTake, proofViewOf, queueFill } from "../../src/views/record/proof/proof_state";
import { ipcAnswer } from "../fixtures/native_answers";
import { answerIpc, settle, type Call } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";

const statusText = () => appState.status.parts.map((part) => part.text).join("");

// Every command answered as recorded; `proof_take` by the named recording.
function answer(proof = "proof_take_A1", models = "auto_models_turbo"): Call[] {
  return answerIpc((call) => {
    if (call.name === "auto_models") return ipcAnswer(models);
    if (call.name === "take_proofs") return ipcAnswer("take_proofs_A1");
    if (call.name === "proof_take") return ipcAnswer(proof);
    return { json: null };
  });
}

async function open(text: string, answers = () => answer()) {
  forgetProofs();
  const calls = answers();
  openTestProject({ lines: [{ id: "A1", text, window: [0, 50] }, { id: "F2", text: "", window: [100, 150] }], takes: ["A1-t1.wav", "F2-t1.wav"] });
  proofAvailable();
  await settle();
  return calls;
}

describe("take proofs", () => {
  afterEach(() => {
    appState.mode = "idle";
    prefs.freeFill = "auto";
  });

  it("loads the line's proofs and compares them with the text each take was recorded with", async () => {
    await open("Hello there, world");
    await loadProofs("A1");
    const view = proofViewOf("A1-t1.wav")!;
    expect(view.words.map((w) => [w.kind, w.heard || w.said, w.at])).toEqual([["same", "Hello,", 0], ["missed", "there", 1.16], ["same", "world", 1.16]]);
    store.project!.script.lines[0].text = "Hello, world";
    expect(proofViewOf("A1-t1.wav")!.issues).toEqual({ missed: 0, extra: 0, changed: 0 });
  });

  it("checks a take and tells its issues, and says why when the model is missing", async () => {
    await open("Hello, word");
    await proofTake("A1-t1.wav");
    expect(statusText()).toBe("Take 1: 1 changed.");
    expect(proofs.busy).toBeNull();
    await open("Hello, word", () => answer("proof_take_no_model"));
    await proofTake("A1-t1.wav");
    expect(statusText()).toBe("The text wasn't checked: Download a recognition model first");
  });

  it("knows a recognition model only from a pack with nothing missing", async () => {
    await open("Hello", () => answer("proof_take_A1", "auto_models_none"));
    expect(proofAvailable()).toBe(false);
    expect(canFill("F2-t1.wav")).toBe(false);
    await open("Hello");
    expect(proofAvailable()).toBe(true);
    expect(canFill("F2-t1.wav")).toBe(true);
    expect(canFill("A1-t1.wav")).toBe(false);
  });

  it("fills an empty line with the words heard as one undo step", async () => {
    await open("Hello");
    fillText("F2-t1.wav");
    await settle();
    await settle();
    expect(store.project!.script.lines[1].text).toBe("Hello, world");
    expect(statusText()).toBe("Line F2 now has the words heard: “Hello, world”. Correct them in Spotting if needed.");
    undo();
    expect(store.project!.script.lines[1].text).toBe("");
  });

  it("leaves the line empty when the take holds no speech", async () => {
    await open("Hello", () => answer("proof_take_silent"));
    fillText("F2-t1.wav");
    await settle();
    await settle();
    expect(store.project!.script.lines[1].text).toBe("");
    expect(proofViewOf("F2-t1.wav")!.words).toEqual([]);
  });

  it("in the 'idle' fill mode waits for the recording to end", async () => {
    const calls = await open("Hello");
    prefs.freeFill = "auto";
    appState.mode = "rec";
    queueFill("F2-t1.wav");
    await settle();
    expect(calls.filter((c) => c.name === "proof_take")).toHaveLength(0);
    appState.mode = "idle";
    fills.changed();
    await settle();
    await settle();
    expect(calls.filter((c) => c.name === "proof_take").map((c) => c.json)).toEqual([{ id: "p1", file: "F2-t1.wav" }]);
    expect(store.project!.script.lines[1].text).toBe("Hello, world");
  });

  it("gives the prompter the selected take's view only while it was recorded with the text shown", async () => {
    await open("Hello, world");
    await loadProofs("A1");
    appState.selTake = "A1-t1.wav";
    expect(proofForPrompter()?.text.map((w) => w.kind)).toEqual(["same", "same"]);
    store.project!.state.takes["A1-t1.wav"] = { variant: "short" };
    store.project!.script.lines[0].short = "Hello";
    store.project!.state.lines.A1 = {};
    expect(proofForPrompter()).toBeNull();
    appState.mode = "rec";
    store.project!.state.takes["A1-t1.wav"] = {};
    expect(proofForPrompter()).toBeNull();
  });
});
