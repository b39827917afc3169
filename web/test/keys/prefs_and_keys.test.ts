import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bindKey, holdersOf, keysOf, resetAllKeys, resetCommandKeys, scopesClash, unbindKey } from "../../src/keys/bindings";
import { commandFor } from "../../src/keys/command_for";
import { commandById, commandTable, setAction } from "../../src/keys/command_table";
import { comboLabel, comboOf } from "../../src/keys/combos";
import { installKeyboard } from "../../src/keys/key_handler";
import { appState } from "../../src/state/app_state";
import { answerConfirm, confirmState } from "../../src/overlays/confirm";
import { defaultPrefs, loadPrefs, parsePrefs, prefs, prefsStorageKey, savePrefs } from "../../src/state/prefs";

const cmd = (id: string) => commandById.get(id)!;
const stored = () => JSON.parse(localStorage.getItem(prefsStorageKey) ?? "null");
const record = { studio: true, view: "rec" as const };

beforeEach(() => {
  localStorage.clear();
  loadPrefs();
});

describe("the preferences record", () => {
  const defaults = defaultPrefs();
  it.each([
    ["an absent entry gives the defaults", null, {}],
    ["text that is not JSON gives the defaults", "{oops", {}],
    ["a value that is not an object gives the defaults", "[1,2]", {}],
    ["a key outside the defaults is dropped", '{"foo":1,"beeps":false}', { beeps: false }],
    ["a stored nested record replaces the default one whole", '{"steps":{"on":true}}', { steps: { on: true } }],
    ["the built-in and system fonts stay", '{"fontText":"system","fontFigures":""}', { fontText: "system" }],
    ["a sourced font stays", '{"fontText":"local:DejaVu Sans"}', { fontText: "local:DejaVu Sans" }],
    ["a font name with a double quote is dropped", '{"fontText":"local:A\\" ; x"}', {}],
    ["a font name with a backslash is dropped", '{"fontText":"lib:a\\\\b"}', {}],
    ["a font name with a control character is dropped", '{"fontText":"file:a\\nb"}', {}],
    ["an unknown font source is dropped", '{"fontText":"http:evil"}', {}],
    ["a source without a name is dropped", '{"fontFigures":"lib:"}', {}],
    ["a font name of more than 160 characters is dropped", JSON.stringify({ fontText: "local:" + "a".repeat(155) }), {}],
    ["a font choice that is not text is dropped", '{"fontText":5}', {}],
  ])("%s", (_, text, changes) => {
    expect(parsePrefs(text)).toEqual({ ...defaults, ...changes });
  });

  it("the next save drops the unknown key", () => {
    localStorage.setItem(prefsStorageKey, '{"foo":1,"preroll":4}');
    loadPrefs();
    savePrefs();
    expect(stored().foo).toBeUndefined();
    expect(stored().preroll).toBe(4);
    expect(Object.keys(stored())).toHaveLength(55);
  });

  it("has 55 keys and 96 commands", () => {
    expect(Object.keys(defaults)).toHaveLength(55);
    expect(commandTable).toHaveLength(96);
    expect(new Set(commandTable.map((c) => c.id)).size).toBe(96);
  });
});

describe("bindings", () => {
  it.each([
    ["a valid stored list replaces the defaults", ["KeyQ"], ["KeyQ"]],
    ["a lower-case modifier makes the list count for nothing", ["ctrl+KeyQ"], ["KeyP"]],
    ["a list holding a non-text counts for nothing", ["KeyQ", 3], ["KeyP"]],
    ["a non-list counts for nothing", "KeyQ", ["KeyP"]],
    ["an empty list is a binding without keys", [], []],
  ])("%s", (_, list, expected) => {
    prefs.keys = { "rec.play": list as string[] };
    expect(keysOf(cmd("rec.play"))).toEqual(expected);
  });

  it.each([
    ["app", "rec", true],
    ["studio", "markup", true],
    ["rec", "rec", true],
    ["rec", "markup", false],
    ["fx", "markup", false],
    ["timeline", "rec", false],
    ["timeline", "studio", true],
  ] as const)("scopes %s and %s clash: %s", (a, b, clash) => {
    expect(scopesClash(a, b)).toBe(clash);
  });

  it("binding P to New line leaves Play take on P; binding Ctrl+K to Play take takes it from the palette", () => {
    bindKey(cmd("markup.add"), "KeyP");
    expect(keysOf(cmd("markup.add"))).toEqual(["KeyN", "KeyP"]);
    expect(keysOf(cmd("rec.play"))).toEqual(["KeyP"]);
    bindKey(cmd("rec.play"), "Ctrl+KeyK");
    expect(keysOf(cmd("rec.play"))).toEqual(["KeyP", "Ctrl+KeyK"]);
    expect(keysOf(cmd("app.palette"))).toEqual(["Ctrl+Shift+KeyP"]);
    expect(stored().keys).toEqual({ "markup.add": ["KeyN", "KeyP"], "rec.play": ["KeyP", "Ctrl+KeyK"], "app.palette": ["Ctrl+Shift+KeyP"] });
  });

  it("resetting the palette gives Ctrl+K back to it and takes it from Play take", () => {
    bindKey(cmd("rec.play"), "Ctrl+KeyK");
    resetCommandKeys(cmd("app.palette"));
    expect(keysOf(cmd("app.palette"))).toEqual(["Ctrl+KeyK", "Ctrl+Shift+KeyP"]);
    expect(keysOf(cmd("rec.play"))).toEqual(["KeyP"]);
    expect(prefs.keys).toEqual({});
  });

  it("a reset leaves another command's own default in place", () => {
    // Backspace is a default of both Punch in and Take to trash.
    unbindKey(cmd("rec.punch"), "Backspace");
    resetCommandKeys(cmd("rec.punch"));
    expect(keysOf(cmd("rec.trash"))).toEqual(["Delete", "Backspace"]);
    expect(keysOf(cmd("rec.punch"))).toEqual(["Backspace", "NumpadSubtract"]);
  });

  it("unbinding stores the rest, and a list equal to the defaults leaves the record", () => {
    unbindKey(cmd("app.redo"), "Ctrl+KeyY");
    expect(prefs.keys["app.redo"]).toEqual(["Ctrl+Shift+KeyZ"]);
    bindKey(cmd("app.redo"), "Ctrl+KeyY");
    expect("app.redo" in prefs.keys).toBe(false);
    expect(holdersOf(cmd("rec.play"), "KeyP")).toEqual([]);
  });

  it("resetting everything asks first, counting the changed commands", async () => {
    bindKey(cmd("rec.play"), "KeyQ");
    bindKey(cmd("rec.film"), "KeyG");
    const refused = resetAllKeys();
    expect(confirmState.value?.body).toBe("Your changes to 2 commands go.");
    answerConfirm(false);
    await refused;
    expect(Object.keys(prefs.keys)).toHaveLength(2);
    const agreed = resetAllKeys();
    answerConfirm(true);
    await agreed;
    expect(prefs.keys).toEqual({});
    expect(stored().keys).toEqual({});
  });
});

describe("commandFor", () => {
  it.each([
    ["Space in Record plays the take transport", "Space", false, record, "rec.transport"],
    ["Space in Sound listens A/B", "Space", false, { studio: true, view: "fx" }, "fx.ab"],
    ["Space on the library does nothing", "Space", false, { studio: false, view: "rec" }, null],
    ["Ctrl+1 switches workspaces on the studio screen", "Ctrl+Digit1", false, { studio: true, view: "fx" }, "view.markup"],
    ["Ctrl+1 on the library does nothing", "Ctrl+Digit1", false, { studio: false, view: "rec" }, null],
    ["a held ArrowRight moves line by line", "ArrowRight", true, record, "rec.next"],
    ["a held P plays the take only once", "KeyP", true, record, null],
    ["timeline-scope rows never run without the timeline", "Shift+Enter", false, record, null],
    ["End in Record goes to the film's end, not the timeline's last clip", "End", false, record, "rec.end"],
    ["Home in Sound goes to the mix's start", "Home", false, { studio: true, view: "fx" }, "fx.home"],
  ] as const)("%s", (_, combo, repeated, where, expected) => {
    expect(commandFor(combo, repeated, where)?.id ?? null).toBe(expected);
  });

  it("with a scope: exactly that scope", () => {
    expect(commandFor("ArrowRight", false, record, "timeline")?.id).toBe("tl.next");
  });

  it("skips a command whose condition fails", () => {
    setAction("rec.play", { run: () => {}, when: () => false });
    expect(commandFor("KeyP", false, record)).toBeNull();
    setAction("rec.play", { run: () => {}, when: () => true });
    expect(commandFor("KeyP", false, record)?.id).toBe("rec.play");
  });
});

describe("the window's key handler", () => {
  let end = () => {};
  const ran: string[] = [];
  beforeEach(() => {
    ran.length = 0;
    end = installKeyboard();
    Object.assign(appState, { screen: "studio", S: { id: "p", title: "P", short: null }, view: "rec", panel: null });
    for (const id of ["app.palette", "rec.transport", "rec.next", "rec.play"]) setAction(id, { run: () => ran.push(id) });
  });
  afterEach(() => {
    end();
    Object.assign(appState, { screen: "library", S: null, panel: null });
    document.body.innerHTML = "";
  });

  const press = (target: Element, init: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  };

  it("in a text field Ctrl+K still opens the palette and Space types a blank", () => {
    const field = document.createElement("input");
    document.body.append(field);
    expect(press(field, { code: "KeyK", key: "k", ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press(field, { code: "Space", key: " " }).defaultPrevented).toBe(false);
    expect(ran).toEqual(["app.palette"]);
  });

  it("repeats run only repeating commands", () => {
    press(document.body, { code: "ArrowRight", key: "ArrowRight", repeat: true });
    press(document.body, { code: "ArrowRight", key: "ArrowRight", repeat: true });
    press(document.body, { code: "KeyP", key: "p" });
    press(document.body, { code: "KeyP", key: "p", repeat: true });
    expect(ran).toEqual(["rec.next", "rec.next", "rec.play"]);
  });

  it("Escape with a panel open closes it and does nothing else", () => {
    appState.panel = "help";
    press(document.body, { code: "Escape", key: "Escape" });
    expect(appState.panel).toBeNull();
  });

  it("Ctrl+R, Ctrl+F, F5 and page zoom keys are swallowed", () => {
    for (const [code, ctrlKey] of [["KeyR", true], ["KeyF", true], ["F5", false], ["Equal", true], ["Digit0", true]] as const) {
      expect(press(document.body, { code, key: code, ctrlKey }).defaultPrevented, code).toBe(true);
    }
    expect(press(document.body, { code: "KeyQ", key: "q", ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it("Space on a checkbox ticks it rather than running the transport", () => {
    const box = document.createElement("input");
    box.type = "checkbox";
    document.body.append(box);
    expect(press(box, { code: "Space", key: " " }).defaultPrevented).toBe(false);
    expect(ran).toEqual([]);
  });
});

describe("key combinations and their labels", () => {
  it.each([
    [{ code: "KeyK", key: "k", ctrlKey: true }, "Ctrl+KeyK"],
    [{ code: "KeyK", key: "k", metaKey: true, shiftKey: true }, "Ctrl+Shift+KeyK"],
    [{ code: "Digit1", key: "!", altKey: true, shiftKey: true }, "Alt+Shift+Digit1"],
    [{ code: "", key: " " }, "Space"],
    [{ code: "", key: "<" }, "Comma"],
    [{ code: "", key: "?" }, "Slash"],
    [{ code: "", key: "+" }, "Equal"],
    [{ code: "", key: "q" }, "KeyQ"],
    [{ code: "", key: "7" }, "Digit7"],
    [{ code: "", key: "F5" }, "F5"],
    [{ code: "ShiftLeft", key: "Shift", shiftKey: true }, null],
    [{ code: "ControlRight", key: "Control", ctrlKey: true }, null],
    [{ code: "", key: "AltGraph" }, null],
    [{ code: "", key: "CapsLock" }, null],
  ])("%o gives %s", (init, expected) => {
    expect(comboOf({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...init })).toBe(expected);
  });

  it.each([
    ["Shift+Slash", "?"],
    ["Ctrl+KeyK", "Ctrl K"],
    ["Ctrl+Shift+KeyZ", "Ctrl Shift Z"],
    ["Alt+Digit1", "Alt 1"],
    ["Space", "Space"],
    ["ContextMenu", "Menu"],
    ["Shift+F10", "Shift F10"],
    ["Escape", "Esc"],
    ["Delete", "Del"],
    ["NumpadEnter", "Num Enter"],
    ["Numpad3", "Num 3"],
    ["NumpadDecimal", "Num ."],
    ["NumpadSubtract", "Num -"],
    ["PageDown", "PgDn"],
    ["Insert", "Ins"],
    ["ArrowLeft", "←"],
    ["Shift+ArrowRight", "Shift →"],
    ["Ctrl+Comma", "Ctrl ,"],
    ["Backslash", "\\"],
    ["IntlBackslash", "\\"],
    ["Backquote", "`"],
    ["Ctrl+Equal", "Ctrl ="],
  ])("%s shows as %s", (combo, label) => {
    expect(comboLabel(combo)).toBe(label);
  });
});
