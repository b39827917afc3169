import { beforeEach, describe, expect, it } from "vitest";
import { appState } from "../../src/state/app_state";
import { descriptionFits, emailLooksValid } from "../../src/telemetry/email_rule";
import { checkUpdates, installUpdate, updateUi } from "../../src/telemetry/update_service";
import { answerIpc } from "../support/ipc";

const found = { version: "0.5.0", notes: { uk: "", en: "" }, date: null, ready: false };

function answers(failInstall = false) {
  return answerIpc((call) => {
    if (call.name === "update_check") return { json: found };
    if (call.name === "update_download") return { json: { ...found, ready: true } };
    if (call.name === "update_install" && failInstall) return { status: 400, json: { code: "update.install", params: { detail: "disk" } } };
    return { json: null };
  });
}

describe("the update service", () => {
  beforeEach(() => {
    Object.assign(updateUi, { feed: true, phase: "quiet", found: null, done: 0, checked: 0, error: "" });
    appState.mode = "idle";
    appState.job = null;
    appState.status = { kind: "idle", parts: [], icon: "info", actions: [] };
    appState.banner = null;
  });

  it("downloads what the check finds and offers it while the studio is idle", async () => {
    const calls = answers();
    await checkUpdates();
    expect(calls.map((c) => c.name)).toEqual(["update_check", "update_download"]);
    expect(updateUi.phase).toBe("ready");
    expect(appState.status.actions.map((a) => a.label)).toEqual(["Update and restart"]);
  });

  it("offers nothing in the status line during a take", async () => {
    answers();
    appState.mode = "rec";
    await checkUpdates();
    expect(updateUi.phase).toBe("ready");
    expect(appState.status.actions).toEqual([]);
    // Installing is refused while the take runs, and nothing is asked of the native side.
    const calls = answers();
    await installUpdate();
    expect(calls).toEqual([]);
    expect(appState.banner).not.toBeNull();
  });

  it("forgets the update when installing fails", async () => {
    answers();
    await checkUpdates();
    const calls = answers(true);
    await installUpdate();
    expect(calls.map((c) => c.name)).toEqual(["update_install"]);
    expect(updateUi.phase).toBe("quiet");
    expect(updateUi.found).toBeNull();
  });
});

describe("the report sheet's limits", () => {
  it("checks the e-mail as the native side does", () => {
    for (const good of ["a@b.org", "x.y+z@mail.example.com"]) expect(emailLooksValid(good), good).toBe(true);
    for (const bad of ["@b.org", "a@b@c.org", "a@borg", "a@.org", "a@b.org.", "a b@c.org", `${"a".repeat(250)}@b.org`]) {
      expect(emailLooksValid(bad), bad).toBe(false);
    }
  });

  it("takes 1 to 5000 characters of description", () => {
    expect(descriptionFits("  ")).toBe(false);
    expect(descriptionFits("x".repeat(5000))).toBe(true);
    expect(descriptionFits("x".repeat(4999) + "😀")).toBe(false);
  });
});
