// What the guidance knows: the tips in their order, the eight first steps, the places a
// "Show me" goes to and the marks the coach points at.

// Where a tip or step leads: a workspace, the Sound workspace's mix (with the bed picked for
// "bed"), the input panel, the palette or the keys sheet.
export type Place = "markup" | "rec" | "fx" | "out" | "mix" | "bed" | "input" | "sound" | "palette" | "keys";

// The marks ("data-onboard") that controls carry for the coach.
export type Target =
  | "mic"
  | "demo"
  | "import"
  | "markupAdd"
  | "roles"
  | "fromFile"
  | "auto"
  | "rec"
  | "listen"
  | "pick"
  | "micTest"
  | "soundSettings"
  | "preset"
  | "removed"
  | "scope"
  | "bed"
  | "ab"
  | "mixPlay"
  | "mixSwitch"
  | "voices"
  | "export"
  | "stems";

export type Feature = "palette" | "keys" | "rehearse" | "cycle" | "free" | "booth" | "micTest" | "editor" | "preset" | "roomTone" | "auto";

// A placeholder of a body and the command whose first key it shows; "=Code" is a key code.
export type Keys = Record<string, string>;

export interface Tip {
  id: string;
  for: "new" | "pro" | "all";
  show: Place | null;
  used: Feature | null;
  targets: Target[];
  keys: Keys;
}

const tip = (id: string, audience: Tip["for"], show: Place | null, used: Feature | null, targets: Target[] = [], keys: Keys = {}): Tip => ({
  id,
  for: audience,
  show,
  used,
  targets,
  keys,
});

const nudge = { back: "rec.nudgeBack", fwd: "rec.nudgeFwd" };

export const tips: Tip[] = [
  tip("mic", "new", "input", "micTest", ["micTest", "mic"]),
  tip("headphones", "new", null, null),
  tip("markup", "new", "markup", null, ["markupAdd"], { n: "markup.add", i: "markup.in", o: "markup.out" }),
  tip("beeps", "new", "rec", null, ["rec"], { space: "rec.transport", esc: "rec.cancel" }),
  tip("takes", "new", null, null, [], { enter: "rec.choose", k1: "rec.rate.1", k5: "rec.rate.5" }),
  tip("perLine", "pro", null, null),
  tip("sync", "pro", null, null, [], nudge),
  tip("nondestructive", "pro", "fx", null, ["ab"]),
  tip("noSave", "pro", null, null, [], { undo: "app.undo" }),
  tip("numpad", "pro", null, null, [], { play: "=Numpad0", rec: "=Numpad3", cycle: "=Numpad5", reh: "=NumpadDecimal", punch: "=NumpadSubtract" }),
  tip("bed", "pro", "mix", null, ["bed", "mixPlay"]),
  tip("voices", "all", "bed", null, ["voices", "bed"]),
  tip("rehearse", "all", null, "rehearse", [], { r: "rec.rehearse" }),
  tip("listen", "all", null, null, [], { p: "rec.play", pic: "rec.playPic" }),
  tip("nudge", "new", null, null, [], { ...nudge, back10: "rec.nudgeBack10", fwd10: "rec.nudgeFwd10" }),
  tip("abc", "new", "fx", null, ["ab"], { a: "fx.a", b: "fx.b", c: "fx.c" }),
  tip("delivery", "new", "out", null, ["export"]),
  tip("roles", "all", "markup", null, ["roles"]),
  tip("fromFile", "all", "markup", null, ["fromFile"]),
  tip("auto", "all", "markup", "auto", ["auto"]),
  tip("roomTone", "all", "sound", "roomTone", ["soundSettings"]),
  tip("partners", "all", "sound", null, ["soundSettings"]),
  tip("punch", "all", null, null, [], { punch: "rec.punch" }),
  tip("cycle", "all", null, "cycle", [], { l: "rec.cycle" }),
  tip("removed", "all", "fx", null, ["removed", "ab"], { r: "fx.r" }),
  tip("preset", "all", "fx", "preset", ["preset"]),
  tip("voiceChain", "all", "fx", null, ["scope"]),
  tip("editor", "all", null, "editor"),
  tip("free", "all", null, "free"),
  tip("stems", "pro", "out", null, ["stems"]),
  tip("palette", "all", "palette", "palette", [], { palette: "app.palette" }),
  tip("remap", "all", "keys", "keys", [], { help: "app.help" }),
  tip("views", "all", null, null, [], { v1: "view.markup", v2: "view.rec", v3: "view.fx", v4: "view.out" }),
  tip("booth", "all", null, "booth"),
];

export type StepId = "open" | "mic" | "take" | "listen" | "pick" | "sound" | "mix" | "export";

export interface Step {
  id: StepId;
  place: Place | null;
  targets: Target[];
  keys: Keys;
}

export const steps: Step[] = [
  { id: "open", place: null, targets: ["demo", "import"], keys: {} },
  // The coach points at the microphone button without opening the panel.
  { id: "mic", place: "input", targets: ["mic"], keys: {} },
  { id: "take", place: "rec", targets: ["rec"], keys: { space: "rec.transport" } },
  { id: "listen", place: "rec", targets: ["listen"], keys: { p: "rec.play", pic: "rec.playPic" } },
  { id: "pick", place: "rec", targets: ["pick"], keys: { enter: "rec.choose" } },
  { id: "sound", place: "fx", targets: ["ab", "preset"], keys: { a: "fx.a", b: "fx.b" } },
  { id: "mix", place: "mix", targets: ["mixPlay", "mixSwitch"], keys: { space: "fx.ab" } },
  { id: "export", place: "out", targets: ["export"], keys: {} },
];

export const stepIds = steps.map((step) => step.id);

const workspacePlaces = new Set<Place>(["markup", "rec", "fx", "out", "mix", "bed"]);
export const isWorkspacePlace = (place: Place): boolean => workspacePlaces.has(place);

// A workspace place needs the studio screen with a project; the others are always there.
export const reachable = (place: Place, studio: boolean): boolean => studio || !isWorkspacePlace(place);
