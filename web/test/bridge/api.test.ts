import { beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../src/bridge/api";
import { apiTable } from "../../src/bridge/api_table";
import { setLang } from "../../src/texts/text";
import { answerIpc, nativeSource } from "../support/ipc";

describe("api", () => {
  beforeEach(() => setLang("en"));

  it("covers every command the manifest grants the main window, once", () => {
    const manifest = JSON.parse(nativeSource("config/commands.json")) as {
      commands: { name: string; windows: string[]; body?: string }[];
    };
    const mainWindow = manifest.commands.filter((row) => row.windows.includes("main")).map((row) => row.name);
    expect(mainWindow.length).toBe(116);
    const raw = manifest.commands.filter((row) => row.body === "raw").map((row) => row.name);
    expect(raw.sort()).toEqual(["journal_append", "save_room_tone", "save_take", "spool_take"]);
    const commands = [...Object.values(apiTable).map((row) => row.command), ...raw];
    expect(new Set(commands).size).toBe(commands.length);
    expect([...commands].sort()).toEqual([...mainWindow].sort());
    expect(Object.keys(api).length).toBe(commands.length);
  });

  it("sends each method's arguments under its keys, with nulls and dialog titles filled", async () => {
    const cases: { lang?: string; call: () => Promise<unknown>; name: string; args: unknown }[] = [
      { call: () => api.snapshot(), name: "library_snapshot", args: {} },
      { call: () => api.open("p1"), name: "open_project", args: { id: "p1" } },
      { call: () => api.rename("p1", "Film", null), name: "rename_project", args: { id: "p1", title: "Film", short: null } },
      { call: () => api.saveEdit("p1", 7), name: "save_edit", args: { id: "p1", rev: 7, script: null, state: null, mix: null } },
      { call: () => api.reveal(), name: "reveal_project", args: { id: null } },
      { call: () => api.pickLibrary(), name: "pick_library", args: { title: "Folder for projects" } },
      { lang: "uk", call: () => api.pickLibrary(), name: "pick_library", args: { title: "Тека для проєктів" } },
      {
        call: () => api.createProject("Film", 90, true),
        name: "create_project",
        args: { title: "Film", seconds: 90, fromScript: true, dialog: "Script (script.json)" },
      },
      { call: () => api.readScript(true), name: "read_script", args: { pick: true, encoding: null, title: "Script" } },
      {
        call: () => api.exportMix("p1", { profile: "stream", format: "mp4" }),
        name: "export_mix",
        args: { id: "p1", opts: { profile: "stream", format: "mp4" }, title: "Save the dubbed video" },
      },
      {
        call: () => api.exportMix("p1", { profile: "stream", format: "wav" }),
        name: "export_mix",
        args: { id: "p1", opts: { profile: "stream", format: "wav" }, title: "Save the mix" },
      },
      {
        call: () => api.exchangeInspect("p1", true),
        name: "exchange_inspect",
        args: { id: "p1", folder: true, title: "Folder of WAV takes" },
      },
      {
        call: () => api.exchangeInspect("p1", false),
        name: "exchange_inspect",
        args: { id: "p1", folder: false, title: "Takes from an exchange file (.dubdesk)" },
      },
      {
        call: () => api.exportReport("p1"),
        name: "export_report",
        args: {
          id: "p1",
          title: "Session report",
          words: {
            head: ["Actor", "Roles", "Lines", "Done", "Left", "To record", "Recorded", "In review", "Retake", "Stale approvals"],
            noActor: "no actor",
            noRole: "no role",
            total: "Total",
          },
        },
      },
      {
        call: () => api.telemetryReport({ kind: "js", message: "m" }),
        name: "telemetry_report",
        args: { kind: "js", message: "m" },
      },
      { call: () => api.telemetryEvent("first_take"), name: "telemetry_event", args: { name: "first_take", props: null } },
    ];
    for (const { lang, call, name, args } of cases) {
      setLang(lang ?? "en");
      const calls = answerIpc();
      await call();
      expect(calls.map((c) => c.name), name).toEqual([name]);
      expect(JSON.stringify(calls[0].json), name).toBe(JSON.stringify(args));
    }
  });

  it("hands sample answers over as 32-bit float arrays", async () => {
    answerIpc(() => ({ json: [0.5, -0.25] }));
    const peaks = await api.bedPeaks("p1");
    expect(peaks).toBeInstanceOf(Float32Array);
    expect([...peaks]).toEqual([0.5, -0.25]);
  });

  it("reads raw sample answers as little-endian 32-bit floats", async () => {
    const bytes = new Uint8Array(10);
    new DataView(bytes.buffer).setFloat32(0, 0.75, true);
    new DataView(bytes.buffer).setFloat32(4, -2, true);
    vi.stubGlobal("fetch", async () => new Response(bytes, { headers: { "content-type": "application/octet-stream" } }));
    const samples = await api.referenceAudio("p1", 0, 600);
    expect([...samples]).toEqual([0.75, -2]);
  });

  it("uploads raw bodies with percent-encoded headers", async () => {
    const wav = new Uint8Array([82, 73, 70, 70]);
    const capture = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const cases: { call: () => Promise<unknown>; name: string; headers: Record<string, string>; bytes: number[] }[] = [
      {
        call: () => api.saveTake("фільм 1", "L/2", capture, { rate: 48000, note: "a b" }, wav),
        name: "save_take",
        headers: {
          "x-project": "%D1%84%D1%96%D0%BB%D1%8C%D0%BC%201",
          "x-line": "L%2F2",
          "x-capture": capture,
          "x-meta": "%7B%22rate%22%3A48000%2C%22note%22%3A%22a%20b%22%7D",
        },
        bytes: [82, 73, 70, 70],
      },
      {
        call: () =>
          api.spoolTake({ project: "p", title: "T & T", line: "L1", capture, error: { code: "io" }, meta: {} }, wav),
        name: "spool_take",
        headers: {
          "x-project": "p",
          "x-title": "T%20%26%20T",
          "x-line": "L1",
          "x-capture": capture,
          "x-error": "%7B%22code%22%3A%22io%22%7D",
          "x-meta": "%7B%7D",
        },
        bytes: [82, 73, 70, 70],
      },
      {
        call: () => api.journalAppend(capture, 12, 48000, new Float32Array([1])),
        name: "journal_append",
        headers: { "x-capture": capture, "x-seq": "12", "x-at": "48000" },
        bytes: [0, 0, 128, 63],
      },
    ];
    for (const { call, name, headers, bytes } of cases) {
      const calls = answerIpc();
      await call();
      expect(calls[0].name).toBe(name);
      expect(calls[0].headers).toEqual({ ...headers, "Content-Type": "application/octet-stream" });
      expect([...calls[0].bytes!]).toEqual(bytes);
    }
  });
});
