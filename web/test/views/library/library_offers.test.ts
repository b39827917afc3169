import { mount } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tip } from "../../../src/directives/tip";
import { appState, clearBanner } from "../../../src/state/app_state";
import { setLang } from "../../../src/texts/text";
import DemoOffer from "../../../src/views/library/DemoOffer.vue";
import { library, runVideoImport, videoImport } from "../../../src/views/library/library_state";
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

// The native side as the offer meets it: auto_models answers at once with the pack's missing
// bytes; the steps of making a demo wait until the test answers them.
function demoSide(missing: number) {
  const calls: string[] = [];
  const waiting = new Map<string, (answer: { status?: number; json?: unknown }) => void>();
  const respond = (answer: { status?: number; json?: unknown }) =>
    new Response(JSON.stringify(answer.json ?? null), { status: answer.status ?? 200, headers: { "content-type": "application/json" } });
  vi.stubGlobal("fetch", (url: string) => {
    const name = url.replace("ipc://localhost/", "");
    calls.push(name);
    if (name === "auto_models") return Promise.resolve(respond({ json: { dir: "/m", custom: false, problem: null, packs: [{ id: "demo", licence: "", size: 14965645, missing }] } }));
    if (name === "library_snapshot") return Promise.resolve(respond({ json: { library: { path: "/l", problem: null }, projects: [], ffmpeg: null } }));
    if (name.endsWith("_cancel")) return Promise.resolve(respond({ json: null }));
    return new Promise<Response>((resolve) => waiting.set(name, (answer) => resolve(respond(answer))));
  });
  const answer = async (name: string, value: { status?: number; json?: unknown }) => {
    for (let i = 0; i < 20 && !waiting.has(name); i++) await settle();
    const reply = waiting.get(name);
    expect(reply, `${name} was not called`).toBeDefined();
    waiting.delete(name);
    reply?.(value);
    for (let i = 0; i < 5; i++) await settle();
  };
  return { calls, answer };
}

describe("the demo offer's button", () => {
  afterEach(() => {
    appState.job = null;
    library.snapshot = null;
  });
  const mountOffer = async () => {
    const offer = mount(DemoOffer, { attachTo: document.body, global: { directives: { tip } } });
    for (let i = 0; i < 3; i++) await settle();
    return offer;
  };

  it.each([
    ["a missing pack shows its size", 14965645, () => {}, " · 15 MB", false],
    ["a complete pack shows none", 0, () => {}, "", false],
    ["a running job disables it", 0, () => void (appState.job = { kind: "process", stage: "render", done: 0.5 }), "", true],
    ["a missing tool disables it", 0, () => void (library.snapshot = { library: { path: "/l", problem: null }, projects: [], ffmpeg: { code: "ffmpeg.missing", params: { path: "/x/ffmpeg" } } }), "", true],
  ])("%s", async (_name, missing, change, size, disabled) => {
    demoSide(missing);
    const offer = await mountOffer();
    change();
    await settle();
    const button = offer.find("[data-test=demo]");
    expect(button.text()).toBe(`Open the demo${size}`);
    expect((button.element as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("downloads a missing pack with the models job's percentage, then builds; Cancel stops the running step; the new project opens", async () => {
    const side = demoSide(5_000_000);
    const offer = await mountOffer();
    await offer.find("[data-test=demo]").trigger("click");
    for (let i = 0; i < 5; i++) await settle();
    expect(offer.find("[data-test=demo-making]").text()).toBe("Downloading the demo");
    appState.job = { kind: "models", stage: "download", done: 0.42 };
    await settle();
    expect(offer.find("[data-test=demo-percent]").text()).toBe("42 %");
    await offer.find("[data-test=demo-cancel]").trigger("click");
    expect(side.calls.filter((name) => name.endsWith("_cancel"))).toEqual(["auto_cancel"]);
    appState.job = null;
    await side.answer("auto_download", { json: null });
    expect(offer.find("[data-test=demo-making]").text()).toBe("Creating…");
    expect(offer.find("[data-test=demo-percent]").exists()).toBe(false);
    await offer.find("[data-test=demo-cancel]").trigger("click");
    expect(side.calls.filter((name) => name.endsWith("_cancel"))).toEqual(["auto_cancel", "import_cancel"]);
    await side.answer("create_demo", { json: "tears-of-steel" });
    expect(opened.projects).toEqual(["tears-of-steel"]);
    expect(side.calls).toContain("library_snapshot");
    expect(offer.find("[data-test=demo]").exists()).toBe(true);
  });

  it.each([
    ["a failure shows the banner and asks for the size again", { code: "io", params: { detail: "disk full" } }, "The demo was not created: "],
    ["a cancellation is silent", { code: "cancelled" }, null],
  ])("%s", async (_name, failure, banner) => {
    clearBanner();
    const side = demoSide(0);
    const offer = await mountOffer();
    await offer.find("[data-test=demo]").trigger("click");
    await side.answer("create_demo", { status: 400, json: failure });
    expect(side.calls).not.toContain("auto_download");
    expect(side.calls.filter((name) => name === "auto_models").length).toBe(3);
    if (banner === null) expect(appState.banner).toBeNull();
    else expect(appState.banner?.msg).toContain(banner);
    expect(opened.projects).toEqual([]);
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
