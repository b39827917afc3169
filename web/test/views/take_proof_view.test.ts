// The inspector's text check and the take list's proof tag, mounted over recorded answers.
import { mount } from "@vue/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { tip } from "../../src/directives/tip";
import ProofTag from "../../src/views/record/proof/ProofTag.vue";
import TakeProof from "../../src/views/record/proof/TakeProof.vue";
import { forgetProofs, loadProofs, proofAvailable } from "../../src/views/record/proof/proof_state";
import { ipcAnswer } from "../fixtures/native_answers";
import { answerIpc, settle } from "../support/ipc";
import { openTestProject } from "../playback/project_fixture";

async function open(text: string, models: string) {
  forgetProofs();
  answerIpc((call) => (call.name === "auto_models" ? ipcAnswer(models) : call.name === "take_proofs" ? ipcAnswer("take_proofs_A1") : { json: null }));
  openTestProject({ lines: [{ id: "A1", text, window: [0, 50] }], takes: ["A1-t1.wav", "A1-t2.wav"] });
  proofAvailable();
  await settle();
}
const global = { directives: { tip } };

describe("the take's text check", () => {
  afterEach(() => document.body.replaceChildren());

  it("without a recognition pack offers a disabled Test that names the missing pack", async () => {
    await open("Hello, world", "auto_models_none");
    const proof = mount(TakeProof, { props: { file: "A1-t2.wav" }, global });
    expect(proof.get("[data-test=proof-test]").text()).toBe("Test");
    expect(proof.get("[data-test=proof-test]").attributes("disabled")).toBeDefined();
    expect(proof.get("[data-test=proof-need]").text()).toBe("Needs the Recognition pack: download it in Spotting, in Auto spotting");
    expect(mount(ProofTag, { props: { file: "A1-t2.wav" }, global }).text()).toBe("");
  });

  it("shows the words heard by kind, and a word plays the take from just before it", async () => {
    await open("Hello there, world", "auto_models_turbo");
    await loadProofs("A1");
    const proof = mount(TakeProof, { props: { file: "A1-t1.wav" }, global });
    expect(proof.findAll(".chip").map((c) => c.text())).toEqual(["missed 1"]);
    expect(proof.findAll(".word").map((w) => [w.classes().filter((c) => c !== "word"), w.text()])).toEqual([[["same"], "Hello,"], [["missed"], "there"], [["same"], "world"]]);
    expect(proof.get("[data-test=proof-again]").attributes("disabled")).toBeUndefined();
    await proof.findAll(".word")[2].trigger("click");
    expect(proof.emitted("play")).toEqual([["A1-t1.wav", 1.01]]);
    const tag = mount(ProofTag, { props: { file: "A1-t1.wav" }, global });
    expect(tag.text()).toBe("1");
    expect(tag.classes()).toContain("warn");
  });
});
