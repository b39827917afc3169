import { describe, expect, it } from "vitest";
import { AppError } from "../../src/bridge/errors";
import { commandFailureHook, pageErrorReporter, type TelemetryPrefs } from "../../src/telemetry/failure_reports";
import { answerIpc, settle } from "../support/ipc";

const prefs = (enabled: boolean, asked: boolean, errors: boolean): TelemetryPrefs => ({ enabled, asked, errors });

describe("the failure hook", () => {
  it("notes every failure and reports the faults the user allows", async () => {
    const fault = new AppError("internal", { detail: "poisoned lock" });
    const cases: { prefs: TelemetryPrefs; failure: Error; calls: unknown[] }[] = [
      { prefs: prefs(false, false, false), failure: fault, calls: [] },
      {
        prefs: prefs(true, false, false),
        failure: fault,
        calls: [
          ["telemetry_note", { line: "open_project failed: internal" }],
          ["telemetry_report", { kind: "fault", code: "internal", message: "poisoned lock", action: "open_project" }],
        ],
      },
      {
        prefs: prefs(true, true, false),
        failure: fault,
        calls: [["telemetry_note", { line: "open_project failed: internal" }]],
      },
      {
        prefs: prefs(true, true, true),
        failure: new AppError("ffmpeg.spawn", { detail: 12 }),
        calls: [
          ["telemetry_note", { line: "open_project failed: ffmpeg.spawn" }],
          ["telemetry_report", { kind: "fault", code: "ffmpeg.spawn", action: "open_project" }],
        ],
      },
      {
        prefs: prefs(true, true, true),
        failure: new AppError("project.missing"),
        calls: [["telemetry_note", { line: "open_project failed: project.missing" }]],
      },
      {
        prefs: prefs(true, true, true),
        failure: new Error("command open_project not allowed"),
        calls: [["telemetry_note", { line: "open_project failed: error" }]],
      },
    ];
    for (const { prefs, failure, calls } of cases) {
      // The telemetry calls fail; the hook swallows that.
      const sent = answerIpc(() => ({ status: 400, json: { code: "internal" } }));
      commandFailureHook(() => prefs)("open_project", failure);
      await settle();
      expect(sent.map((c) => [c.name, c.json]), JSON.stringify(prefs)).toEqual(calls);
    }
  });
});

describe("page error reports", () => {
  it("go once per text, at most twenty per run, never for command failures, only when allowed", async () => {
    const sent = answerIpc();
    const report = pageErrorReporter(() => prefs(true, true, true));
    for (let i = 0; i < 30; i++) report(new TypeError("x is undefined"));
    for (let i = 0; i < 25; i++) report(`failure ${i}`);
    report(new AppError("internal"));
    await settle();
    expect(sent.length).toBe(20);
    expect(sent[0].json).toMatchObject({ kind: "js", message: "TypeError: x is undefined" });
    expect((sent[0].json as { stack: string[] }).stack.every((line) => line === line.trim() && line !== "")).toBe(true);
    expect(sent[1].json).toMatchObject({ message: "Error: failure 0" });

    const quiet = answerIpc();
    pageErrorReporter(() => prefs(true, true, false))(new Error("not allowed"));
    const long = pageErrorReporter(() => prefs(true, false, false));
    long({ deep: "x".repeat(3000) });
    await settle();
    expect(quiet.length).toBe(1);
    expect((quiet[0].json as { message: string }).message).toHaveLength(2000);
    expect((quiet[0].json as { message: string }).message.startsWith('Error: {"deep":"xxx')).toBe(true);
  });
});
