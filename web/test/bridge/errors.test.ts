import { afterEach, describe, expect, it, vi } from "vitest";
import { callCommand, sendBody, setFailureHook } from "../../src/bridge/calls";
import { AppError, errorRecord, errorText, isCancelled, toAppError } from "../../src/bridge/errors";
import { setLang } from "../../src/texts/text";
import { answerIpc } from "../support/ipc";

describe("errorText", () => {
  it("shows the text of every kind of failure", () => {
    const cases: { lang?: string; failure: unknown; shown: string }[] = [
      { failure: new AppError("file.writeFailed", { file: "a.json", detail: "disk full" }), shown: "Couldn't write a.json (disk full)" },
      { lang: "uk", failure: new AppError("file.writeFailed", { file: "a.json", detail: "disk full" }), shown: "Не вдалося записати a.json (disk full)" },
      { failure: new AppError("odd.code", { detail: "why" }), shown: "odd.code (why)" },
      { failure: new AppError("odd.code"), shown: "odd.code" },
      { failure: new AppError("library.notChosen", { detail: "" }), shown: "No library folder is chosen yet" },
      { failure: new AppError("project.fileMissing", { file: { nested: true } }), shown: "The project has no {file}" },
      { failure: new AppError("font.tooBig", { file: "x.ttf", mb: 20 }), shown: "The font file x.ttf is larger than 20 MB" },
      { failure: new AppError("cancelled"), shown: "Cancelled" },
      {
        failure: new AppError("mix.failedChecks", { checks: [{ id: "lufs", value: -13.04 }, { id: "truePeak", value: null }] }),
        shown: "The file wasn't saved: it failed the profile check (Loudness: \u221213.0, True peak: not measured)",
      },
      {
        lang: "uk",
        failure: new AppError("mix.failedChecks", { checks: [{ id: "dialogue", value: 2.25 }] }),
        shown: "Файл не збережено: він не пройшов перевірку профілю (Лише діалог: 2,3)",
      },
      { failure: new Error("invalid args `id` for command `open_project`"), shown: "invalid args `id` for command `open_project`" },
      { failure: "a bare text", shown: "a bare text" },
    ];
    for (const { lang, failure, shown } of cases) {
      setLang(lang ?? "en");
      expect(errorText(failure)).toBe(shown);
    }
  });

  it("keeps failures as records and back", () => {
    setLang("en");
    const error = new AppError("take.missing", { take: "L1-t2.wav" });
    expect(errorRecord(error)).toEqual({ code: "take.missing", params: { take: "L1-t2.wav" } });
    expect(errorRecord(new Error("boom"))).toEqual({ code: "internal", params: { detail: "boom" } });
    const back = toAppError({ code: "io" });
    expect(back).toBeInstanceOf(AppError);
    expect(back.params).toEqual({});
    expect([isCancelled(new AppError("cancelled")), isCancelled(new Error("cancelled")), isCancelled(back)]).toEqual([
      true, false, false,
    ]);
  });
});

describe("command failures", () => {
  afterEach(() => setFailureHook(null));

  it("arrive normalised, and at the failure hook except for telemetry commands and uploads", async () => {
    const hook = vi.fn();
    setFailureHook(hook);
    const cases: { answer: { status: number; json?: unknown; text?: string }; check: (e: Error) => void }[] = [
      {
        answer: { status: 400, json: { code: "project.fileMissing", params: { file: "film.json" } } },
        check: (e) => expect(e).toEqual(new AppError("project.fileMissing", { file: "film.json" })),
      },
      {
        answer: { status: 400, json: { code: "io" } },
        check: (e) => expect((e as AppError).params).toEqual({}),
      },
      {
        answer: { status: 400, json: "command open_project not allowed from booth" },
        check: (e) => {
          expect(e).not.toBeInstanceOf(AppError);
          expect(e.message).toBe("command open_project not allowed from booth");
        },
      },
      { answer: { status: 400, json: { why: 1 } }, check: (e) => expect(e.message).toBe('{"why":1}') },
    ];
    for (const { answer, check } of cases) {
      hook.mockClear();
      answerIpc(() => answer);
      const failure = (await callCommand("open_project", { id: "p" }).catch((e: Error) => e)) as Error;
      check(failure);
      expect(hook).toHaveBeenCalledWith("open_project", failure);

      hook.mockClear();
      const own = await callCommand("telemetry_note", { line: "x" }).catch((e) => e);
      expect(own).toEqual(failure);
      const upload = await sendBody("save_take", new Uint8Array(1), {}).catch((e) => e);
      expect(upload).toEqual(failure);
      expect(hook).not.toHaveBeenCalled();
    }
  });
});
