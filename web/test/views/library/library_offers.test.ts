import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tip } from "../../../src/directives/tip";
import { appState } from "../../../src/state/app_state";
import { setLang } from "../../../src/texts/text";
import DemoOffer from "../../../src/views/library/DemoOffer.vue";
import { runVideoImport, videoImport } from "../../../src/views/library/library_state";
import { packageMenuItems } from "../../../src/views/library/package_menu";
import { answerIpc, settle } from "../../support/ipc";

const opened = vi.hoisted(() => ({ projects: [] as string[], scriptImports: 0 }));
vi.mock("../../../src/state/project/project_store", async (original) => ({
  ...(await original<object>()),
  openProject: async (id: string) => {
    opened.projects.push(id);
    return true;
  },
}));
vi.mock("../../../src/views/script_import/script_sheet", async (original) => ({
  ...(await original<object>()),
  openScriptImport: async () => {
    opened.scriptImports++;
  },
}));

beforeEach(() => {
  setLang("en");
  Object.assign(opened, { projects: [], scriptImports: 0 });
});
afterEach(() => {
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

describe("the status after a video import", () => {
  it("offers the script from a file, and the action opens the script import", async () => {
    answerIpc((call) => (call.name === "import_video" ? { json: { id: "p9", script: null } } : { json: null }));
    videoImport.info = { name: "film.mkv", audio: [] } as unknown as typeof videoImport.info;
    await runVideoImport();
    expect(opened.projects).toEqual(["p9"]);
    expect(appState.status.parts.map((part) => part.text).join("")).toContain("Video imported.");
    expect(appState.status.actions.map((action) => action.label)).toEqual(["Script from file"]);
    appState.status.actions[0].run();
    expect(opened.scriptImports).toBe(1);
  });
});

describe("the demo offer", () => {
  it.each([
    ["a build without its side offers nothing", { code: "internal", params: { detail: "not available in this build" } }, null],
    ["another refusal shows its reason", { code: "io", params: { detail: "disk" } }, "disk"],
  ])("%s", async (_name, refusal, reason) => {
    answerIpc((call) => (call.name === "auto_models" ? { status: 400, json: refusal } : { json: null }));
    const offer = mount(DemoOffer, { attachTo: document.body, global: { directives: { tip } } });
    await settle();
    await settle();
    expect(offer.find("[data-test=demo-offer]").exists()).toBe(reason !== null);
    expect(offer.text()).not.toContain("Internal studio error");
    if (reason !== null) expect(offer.find("[data-test=demo-reason]").text()).toContain(reason);
  });
});

describe("the package menu", () => {
  it("an entry whose native side this build lacks says so in plain words and stays disabled; the other stays offered", async () => {
    answerIpc((call) => (call.name === "import_package" ? { status: 400, json: { code: "internal", params: { detail: "not available in this build" } } } : { json: null }));
    const [film] = packageMenuItems();
    expect(film).toMatchObject({ disabled: false, tip: undefined });
    film.run();
    await settle();
    await settle();
    const plain = "This version of the studio can't open packages yet";
    expect(appState.banner?.msg).toBe(`The package wasn't imported: ${plain}`);
    const [after, roles] = packageMenuItems();
    expect(after).toMatchObject({ disabled: true, tip: plain });
    expect(roles).toMatchObject({ disabled: false, tip: undefined });
    setLang("uk");
    expect(packageMenuItems()[0].tip).toBe("Ця версія студії ще не відкриває пакети");
  });

  it("another refusal keeps the entry offered and shows its own reason", async () => {
    answerIpc((call) => (call.name === "exchange_open" ? { status: 400, json: { code: "io", params: { detail: "disk" } } } : { json: null }));
    packageMenuItems()[1].run();
    await settle();
    await settle();
    expect(appState.banner?.msg).toContain("disk");
    expect(packageMenuItems()[1]).toMatchObject({ disabled: false, tip: undefined });
  });
});
