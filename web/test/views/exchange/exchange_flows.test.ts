// The exchange sheet's flows against the real project store, with the native side answered
// by a stand-in that records every call.
import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { trap } from "../../../src/directives/focus_trap";
import { tip } from "../../../src/directives/tip";
import type { PackageInspection } from "../../../src/bridge/command_records";
import { appState } from "../../../src/state/app_state";
import { prefs } from "../../../src/state/prefs";
import { closeProject, editLine, openProject, store, undo } from "../../../src/state/project/project_store";
import { setLang } from "../../../src/texts/text";
import { packageMenuItems } from "../../../src/views/library/package_menu";
import ExchangeCard from "../../../src/views/exchange/ExchangeCard.vue";
import ExchangeSheet from "../../../src/views/exchange/ExchangeSheet.vue";
import { closeExchange, exchange, itemRows, lineLabel, openExchange, runImport, saveBack, saveOut } from "../../../src/views/exchange/exchange_sheet";
import { answerIpc, type Call } from "../../support/ipc";

// The shared picture element is the engines' own; these flows show no picture.
vi.mock("../../../src/state/project/project_picture", () => ({ showProjectPicture: () => {}, unloadPicture: () => {}, pictureUrl: () => null }));

const token = 4_000_000_017;

function bundle(extra: Record<string, unknown> = {}) {
  return {
    id: "p1", project: { title: "Сад", kind: "film", created: "" },
    script: {
      lines: [
        { id: "L1", text: "Добрий день", window: [10, 40], roleId: "R1" },
        { id: "L2", text: "Як справи?", window: [50, 80], roleId: "R2" },
        { id: "L3", text: "Вирізаний", window: [90, 99], roleId: "R1", cut: 2 },
      ],
      roles: [{ id: "R1", name: "Anna" }, { id: "R2", name: "Petro" }],
      revisions: [],
    },
    film: { rate: { num: 25, den: 1 }, frames: 1000 },
    state: { lines: {}, takes: {}, preroll: 4 }, mix: { bed: { kind: "me" } }, rev: 1,
    takes: [{ file: "L1-t1.wav", seconds: 1, n: 1 }], trash: [], processed: [],
    cues: null, fresh: null, roomTone: null, picture: true, silentPicture: false, exchange: null, original: null,
    ...extra,
  };
}

const offer: PackageInspection = {
  kind: "package", name: "Сад · Anna · Ірина.dubdesk", same: true, token,
  source: { project: "p1", uid: "0123456789abcdef", title: "Сад" }, author: "Ірина",
  roles: [{ id: "R1", name: "Anna" }, { id: "X1", name: "Guard", added: true }],
  lines: [
    { id: "L1", role: "R1", sent: "k", text: "Добрий день", window: [10, 40] },
    { id: "N1", role: "X1", text: "<b>Стій!</b>", window: [900, 1200] },
  ],
  items: [
    { name: "L1-t1.wav", line: "L1", chosen: true, seconds: 1.5, rating: null, note: null, textKey: null, variant: null, convert: false, duplicate: false, problem: null },
    { name: "N1-t1.wav", line: "N1", chosen: true, seconds: 0.8, rating: null, note: null, textKey: null, variant: null, convert: true, duplicate: false, problem: null },
  ],
  roomTone: true,
};

let calls: Call[] = [];
let answers: Record<string, unknown> = {};
const sent = (name: string) => calls.filter((call) => call.name === name).map((call) => call.json as Record<string, unknown>);

beforeEach(async () => {
  setLang("en");
  answers = { open_project: bundle(), save_edit: 2, exchange_inspect: offer };
  calls = answerIpc((call) => ({ json: typeof answers[call.name] === "function" ? (answers[call.name] as (c: Call) => unknown)(call) : answers[call.name] ?? null }));
  appState.procBusy = false;
  appState.mode = "idle";
  expect(await openProject("p1")).toBe(true);
});
afterEach(async () => {
  await closeProject();
});

describe("the exchange sheet's package import", () => {
  it("makes the lines the actor added, imports with the token as the number it came as, and chooses the package's chosen takes", async () => {
    // An edit before the import, which an undo later takes back without losing the new line.
    editLine("L2", { text: "Як справи, друже?" });
    answers.exchange_import = (call: Call) => {
      const lines = sent("save_edit").at(-1)?.script as { lines: { id: string }[] };
      // The new line is on disk before the native side looks for it.
      expect(lines.lines.map((line) => line.id)).toContain("N1");
      expect((call.json as { token: unknown }).token).toBe(token);
      return {
        batch: "b1", skipped: 0, failed: [], roomTone: "adopted",
        added: [
          { file: "L1-t2.wav", line: "L1", seconds: 1.5, chosen: true, meta: { batch: "b1", author: "Ірина" } },
          { file: "N1-t1.wav", line: "N1", seconds: 0.8, chosen: true, meta: { batch: "b1", author: "Ірина" } },
        ],
      };
    };
    await openExchange("in");
    expect(exchange.sheet).toBe("in");
    expect(exchange.lines).toEqual(["L1", "+N1"]);
    expect(exchange.roleMap).toEqual({ R1: "R1", X1: "+" });
    expect(exchange.roomTone).toBe(true);
    // The package's text stays text.
    expect(itemRows.value[1].tags.map((tag) => tag.text)).toEqual(["chosen", "will convert"]);
    answers.open_project = bundle({ takes: [{ file: "L1-t1.wav", seconds: 1, n: 1 }, { file: "L1-t2.wav", seconds: 1.5, n: 2 }, { file: "N1-t1.wav", seconds: 0.8, n: 1 }] });
    await runImport();

    expect(exchange.error).toBe("");
    const [imported] = sent("exchange_import");
    expect(imported.token).toBe(token);
    expect(typeof imported.token).toBe("number");
    expect(imported).toEqual({ id: "p1", token, opts: { picks: [{ item: 0, line: "L1" }, { item: 1, line: "N1" }], roomTone: true, force: false } });
    const project = store.project!;
    const made = project.script.lines.find((line) => line.id === "N1")!;
    expect(made).toEqual({ id: "N1", text: "<b>Стій!</b>", window: [900, 1000], roleId: "R3" });
    expect(project.script.roles.at(-1)).toEqual({ id: "R3", name: "Guard" });
    expect(project.state.takes["L1-t2.wav"]).toEqual({ batch: "b1", author: "Ірина" });
    expect(project.state.lines.L1?.star).toBe("L1-t2.wav");
    expect(project.state.lines.N1?.star).toBe("N1-t1.wav");
    expect(exchange.sheet).toBeNull();
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("Added 2 takes from Ірина");
    // The native side keeps an imported package until it is dropped, and it is.
    expect(sent("exchange_drop")).toEqual([{ token }]);

    // One undo step takes back the choices; the next the edit before, and the new line stays.
    undo();
    expect(project.state.lines.L1?.star).toBeUndefined();
    undo();
    expect(project.script.lines.find((line) => line.id === "L2")?.text).toBe("Як справи?");
    expect(project.script.lines.map((line) => line.id)).toContain("N1");
    expect(project.script.roles.map((role) => role.id)).toContain("R3");

    // The status's action trashes the batch's takes, one by one, and a failure is skipped.
    answers.trash_take = (call: Call) => {
      if ((call.json as { file: string }).file === "N1-t1.wav") throw new Error("unreachable");
      return null;
    };
    project.state.lines.N1 = { star: "N1-t1.wav" };
    project.state.lines.L1 = { star: "L1-t2.wav" };
    await appState.status.actions[0].run();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent("trash_take").map((args) => args.file).sort()).toEqual(["L1-t2.wav", "N1-t1.wav"]);
    expect(project.state.lines.L1?.star).toBeUndefined();
    expect(project.state.lines.N1?.star).toBe("N1-t1.wav");
  });

  it("shows the package's names and texts as text, never as markup", async () => {
    const marked = "<img src=x onerror=alert(1)>";
    answers.exchange_inspect = {
      ...offer, same: false, author: `<i>${marked}</i>`, name: `<b>pack</b>.dubdesk`,
      source: { project: "other", uid: "fedcba9876543210", title: `<u>Інший</u>` },
      items: offer.items.map((item) => ({ ...item, name: `<s>${item.name}</s>` })),
    };
    await openExchange("in");
    const sheet = mount(ExchangeSheet, { attachTo: document.body, global: { directives: { tip, trap } } });
    expect(sheet.findAll("img, b, i, s, u")).toEqual([]);
    expect(sheet.find("[data-test=in-source]").text()).toContain(`<b>pack</b>.dubdesk`);
    expect(sheet.find("[data-test=in-other]").text()).toContain("“<u>Інший</u>”");
    expect(sheet.findAll("[data-item] .file").map((cell) => cell.text())).toEqual(["<s>L1-t1.wav</s>", "<s>N1-t1.wav</s>"]);
    // Takes of another project wait for the tick.
    expect(sheet.find("[data-test=exchange-import]").attributes("disabled")).toBeDefined();
    await sheet.find("[data-test=in-force]").setValue(true);
    expect(sheet.find("[data-test=exchange-import]").attributes("disabled")).toBeUndefined();
    expect(sheet.find("[data-test=exchange-import]").text()).toBe("Import 2 takes");
    expect(sheet.find("[data-test=in-roles]").text()).toContain("Create the role “Guard”");
    sheet.unmount();
  });

  it("matches a folder by name, then in order for the chosen role, and counts the files without a line", async () => {
    const wav = (name: string) => ({ ...offer.items[0], name, line: null, chosen: false });
    answers.exchange_inspect = { ...offer, kind: "folder", author: null, source: null, roles: [], lines: [], roomTone: false, items: [wav("b L2.wav"), wav("a.wav"), wav("c L1.wav")] };
    await openExchange("in", true);
    const sheet = mount(ExchangeSheet, { attachTo: document.body, global: { directives: { tip, trap } } });
    const targets = () => sheet.findAll("[data-item] select").map((select) => (select.element as HTMLSelectElement).value);
    expect(targets()).toEqual(["L2", "", "L1"]);
    expect(sheet.find("[data-test=in-unmatched]").text()).toBe("1 without a line");
    await sheet.find("[data-test=by-order]").trigger("click");
    expect(targets()).toEqual(["L2", "L1", ""]);
    await sheet.find("[data-test=order-role]").setValue("R2");
    expect(targets()).toEqual(["", "L2", ""]);
    expect(sheet.find("[data-test=exchange-import]").text()).toBe("Import 1 take");
    sheet.unmount();
  });

  it("blocks takes from another project until the user ticks that they match anyway", async () => {
    answers.exchange_inspect = { ...offer, same: false, source: { project: "other", uid: "fedcba9876543210", title: "Інший" } };
    await openExchange("in");
    await runImport();
    expect(sent("exchange_import")).toEqual([]);
    exchange.force = true;
    answers.exchange_import = { batch: "b", added: [], skipped: 2, failed: [], roomTone: null };
    await runImport();
    expect(sent("exchange_import")[0].opts).toMatchObject({ force: true });
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("Every one of these takes is in the project already");
  });

  it("drops the token when the sheet closes, when another package is inspected and when the project closes", async () => {
    await openExchange("in");
    closeExchange();
    expect(exchange.sheet).toBeNull();
    await openExchange("in");
    answers.exchange_inspect = { ...offer, token: 9 };
    exchange.sheet = null;
    await openExchange("in");
    await closeProject();
    expect(sent("exchange_drop")).toEqual([{ token }, { token }, { token: 9 }]);
    expect(sent("exchange_drop").every((args) => typeof args.token === "number")).toBe(true);
    expect(exchange.offer).toBeNull();
  });

  it("shows an inspection failure in the status, and a cancelled dialog does nothing", async () => {
    answers.exchange_inspect = null;
    appState.status = { kind: "idle", parts: [], icon: "info", actions: [] };
    await openExchange("in", true);
    expect(sent("exchange_inspect").at(-1)).toEqual({ id: "p1", folder: true, title: "Folder of WAV takes" });
    expect([exchange.sheet, appState.status.parts]).toEqual([null, []]);
    calls = answerIpc((call) => (call.name === "exchange_inspect" ? { status: 500, json: { code: "exchange.notPackage" } } : { json: answers[call.name] ?? null }));
    await openExchange("in");
    expect(exchange.sheet).toBeNull();
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("The takes weren't imported: This isn't a Dubdesk exchange file");
  });
});

describe("the out and back sheets", () => {
  it("sends the chosen roles with the picture, the bed and the session's pre-roll", async () => {
    answers.exchange_roles_out = { file: "Сад · Anna.dubdesk", lines: 1, roles: 1, picture: true, bed: true };
    await openExchange("out");
    expect([exchange.roles, exchange.picture, exchange.bed]).toEqual([["R1"], true, true]);
    await saveOut();
    expect(sent("exchange_roles_out")).toEqual([
      { id: "p1", opts: { roles: ["R1"], picture: true, bed: true, preroll: 4 }, title: "Save the roles to record" },
    ]);
    expect(exchange.sheet).toBeNull();
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("Roles file saved: Сад · Anna.dubdesk");
  });

  it("sends the takes back under a trimmed author, kept as the preference, and a cancelled dialog keeps the sheet", async () => {
    store.project!.state.lines.L1 = { star: "L1-t1.wav" };
    prefs.author = "Ірина";
    await openExchange("back");
    expect(exchange.author).toBe("Ірина");
    exchange.author = "  Олег  ";
    await saveBack();
    expect(exchange.sheet).toBe("back");
    expect(prefs.author).toBe("Ірина");
    answers.exchange_return = { file: "Сад · Олег.dubdesk", takes: 1, lines: 1 };
    await saveBack();
    expect(sent("exchange_return").at(-1)).toEqual({ id: "p1", opts: { all: false, author: "Олег" }, title: "Save the takes for the director" });
    expect(prefs.author).toBe("Олег");
    expect(exchange.sheet).toBeNull();
  });
});

describe("the out and back sheets' note on the file's extension", () => {
  it.each([
    ["out", "en", "Saved as a .dubdesk file, the kind the studio opens: another extension typed in the name, such as .zip, is replaced."],
    ["back", "uk", "Файл збережеться з розширенням .dubdesk, яке відкриває студія: інше розширення в назві, як-от .zip, буде замінено."],
  ] as const)("the %s sheet says, in %s, that the package keeps its own extension", async (mode, lang, note) => {
    setLang(lang);
    await openExchange(mode);
    const sheet = mount(ExchangeSheet, { attachTo: document.body, global: { directives: { tip, trap } } });
    expect(sheet.get("[data-test=package-extension]").text()).toBe(note);
    sheet.unmount();
  });
});

describe("the role exchange card", () => {
  const card = () => mount(ExchangeCard, { attachTo: document.body, global: { directives: { tip } } });

  it("offers sending out and importing, off while recording or busy", async () => {
    const shown = card();
    expect(shown.text()).toContain("Hand roles to an actor who records in another studio");
    const buttons = () => ["exchange-out", "exchange-in"].map((name) => shown.find(`[data-test=${name}]`).attributes("disabled") !== undefined);
    expect(buttons()).toEqual([false, false]);
    appState.mode = "rec";
    await shown.vm.$nextTick();
    expect(buttons()).toEqual([true, true]);
    appState.mode = "idle";
    appState.procBusy = true;
    await shown.vm.$nextTick();
    expect(buttons()).toEqual([true, true]);
    shown.unmount();
  });

  it("offers sending the takes back in a project made from a roles file", async () => {
    await closeProject();
    answers.open_project = bundle({ exchange: { source: "Студія «Сад»", roles: [{ name: "Anna" }, { name: "Petro" }] } });
    await openProject("p1");
    const shown = card();
    expect(shown.find("[data-test=exchange-from]").text()).toBe("Roles from “Студія «Сад»”: Anna and Petro.");
    expect(shown.find("[data-test=exchange-back]").text()).toBe("Send takes back…");
    expect(shown.find("[data-test=exchange-out]").exists()).toBe(false);
    shown.unmount();
  });
});

describe("the library's roles file", () => {
  it("opens as a project with the status that says whose roles are ready, and clears the import job", async () => {
    await closeProject();
    answers.exchange_open = { id: "p2", preroll: null };
    answers.open_project = bundle({ id: "p2", exchange: { source: "Студія «Сад»", roles: [{ name: "Anna" }] } });
    appState.job = { kind: "import", stage: "finish", done: 1 };
    packageMenuItems()[1].run();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent("exchange_open")).toEqual([{ title: "Roles to record (.dubdesk)" }]);
    expect(store.project?.id).toBe("p2");
    expect(appState.status.parts.map((part) => part.text).join("")).toBe("Roles from “Студія «Сад»” are ready to record: 2 lines");
    expect(appState.job).toBeNull();
  });
});

describe("a line's label in the items table", () => {
  it("drops stress marks and cuts texts longer than 48 characters to 47 and an ellipsis", () => {
    expect(lineLabel("L1", "Добри\u0301й")).toBe("L1 · Добрий");
    expect(lineLabel("L2", "я".repeat(48))).toBe(`L2 · ${"я".repeat(48)}`);
    expect(lineLabel("L3", "я".repeat(49))).toBe(`L3 · ${"я".repeat(47)}…`);
  });
});
