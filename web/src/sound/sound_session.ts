// The voice chain of the Sound view: the compared take, its renders and sides, the edits of
// the settings through presets, characters and the disguise, the user's presets and the
// processing of the picked takes. The window's wiring hands it the native parts.
import { watch } from "vue";
import type { UserPreset } from "../bridge/command_records";
import { lineOfTakeFile } from "../model/script_model";
import { disguise, type Direction } from "../model/disguise";
import { normalise, settingsKey, type Recipe } from "../model/recipe";
import {
  applyCharacter,
  characterOf,
  characterPart,
  characterSettings,
  presetIds,
  presetSettings,
  type CharacterSettings,
  type PresetId,
} from "../model/recipe_presets";
import type { OpenProject } from "../state/project/open_project";
import { text, type TextKey } from "../texts/text";
import { AbCompare, type AbParts } from "./ab_compare";
import type { AbSubject } from "./ab_keys";
import { processPickedTakes, type ProcessParts } from "./process_takes";
import { UserPresets, type PresetParts } from "./user_presets";
import {
  abTake, editedRole, editedSettings, hasOwnSound, refsOf, resetScope, roleOfTake, scope, setParams, soundStores,
  wireSoundStores, writeSettings, type SoundStores,
} from "./voice_edits";

export interface SoundParts {
  stores: SoundStores;
  ab: AbParts;
  presets: PresetParts;
  process: Omit<ProcessParts, "refusal" | "project" | "setBusy" | "sharedFx">;
  stopOtherPlayback(): void;
  usage(event: string, fields: Record<string, string>): void;
  status(kind: "ok" | "err", message: string): void;
}

function withProject<T>(read: (project: OpenProject) => T, none: T): T {
  const project = soundStores().store.project;
  return project ? read(project) : none;
}

const voiceDbOf = (project: OpenProject) => Math.min(Math.max(project.voiceLufs + 18, -12), 36);

export class SoundSession {
  readonly ab: AbCompare;
  readonly presets: UserPresets;

  constructor(private readonly parts: SoundParts) {
    wireSoundStores(parts.stores);
    this.ab = new AbCompare(parts.ab);
    this.presets = new UserPresets(parts.presets);
  }

  project = (): OpenProject | null => soundStores().store.project;
  take = (): string | null => withProject((project) => abTake(project), null);
  settings = (): Recipe => withProject((project) => editedSettings(project), normalise(null));
  takeRole = (): string | null => withProject((project) => roleOfTake(project, abTake(project)), null);
  editedRole = (): string | null => withProject((project) => editedRole(project), null);

  subject(settings = this.settings()): AbSubject | null {
    const project = this.project();
    const take = this.take();
    if (!project || take === null) return null;
    const role = this.takeRole();
    return { project: project.id, roomTone: JSON.stringify(project.roomTone ?? null), take, fx: settings, ref: role === null ? null : (refsOf(project)[role] ?? null) };
  }

  // Watches the take, the role and the settings; answers the function that stops watching.
  install(): () => void {
    const stops = [
      watch(
        () => this.takeRole(),
        (role) => (scope.role = withProject((project) => hasOwnSound(project, role), false)),
      ),
      watch(
        () => this.take(),
        (take, before) => {
          if (take === before) return;
          this.ab.dropTake();
          if (soundStores().app.view === "fx") void this.render();
        },
      ),
      // A change of the take is the watch above's; this one follows the settings and the
      // reference of the same take.
      watch(
        () => {
          const subject = this.subject();
          return subject && `${subject.take}\n${settingsKey(subject.fx)}\n${subject.ref ?? ""}`;
        },
        (now, before) => {
          if (now && before && now.split("\n")[0] === before.split("\n")[0]) this.ab.changed(this.subject());
        },
      ),
      watch(
        () => this.project()?.voiceLufs,
        () => withProject((project) => this.ab.setVoiceDb(voiceDbOf(project)), undefined),
        { immediate: true },
      ),
    ];
    soundStores().onProjectClose(() => {
      resetScope();
      this.ab.reset();
    });
    return () => stops.forEach((stop) => stop());
  }

  blocked(): string {
    if (soundStores().takeBusy()) return "recording";
    if (!this.project()) return "no project";
    if (soundStores().app.procBusy) return "processing";
    return "";
  }

  render(): Promise<void> {
    return this.ab.render(this.subject());
  }

  // Entering the view renders when nothing is there yet.
  entered(): void {
    if (!this.ab.state.ready && !this.ab.state.rendering) void this.render();
    if (!this.presets.state.loaded) this.presets.load().catch(() => {});
  }

  // Another take: the watch on the compared take drops the sides and renders.
  chooseTake(file: string): void {
    this.ab.stop();
    scope.chosen = file;
  }

  toggle(): void {
    if (!this.ab.state.playing) this.parts.stopOtherPlayback();
    this.ab.toggle();
  }

  // The built-in preset whose settings these are, else the matching voice preset, else null.
  presetName(settings = this.settings()): string | null {
    const key = settingsKey(settings);
    const id = presetIds.find((each) => settingsKey(presetSettings(each, settings.model)) === key);
    if (id) return text(`fx.preset.${id}.name` as TextKey);
    return this.matchingPreset(settings)?.name ?? null;
  }

  matchingPreset(settings = this.settings()): UserPreset | null {
    const key = settingsKey(settings);
    return this.presets.of("voice").find((preset) => settingsKey({ ...normalise(preset.fx), model: settings.model }) === key) ?? null;
  }

  matchingCharacter(settings = this.settings()): UserPreset | null {
    return (
      this.presets.of("character").find((preset) => {
        const part = characterPart(normalise(preset.fx));
        return Object.entries(part).every(([key, value]) => settings[key as keyof Recipe] === value);
      }) ?? null
    );
  }

  applyPreset(id: PresetId): void {
    writeSettings("fx:preset", presetSettings(id, this.settings().model));
    scope.lastCharacter = null;
    this.parts.usage("module_used", { module: id });
  }

  applyUserPreset(preset: UserPreset): void {
    writeSettings("fx:preset", { ...normalise(preset.fx), model: this.settings().model });
    scope.lastCharacter = null;
    this.parts.usage("module_used", { module: "custom" });
  }

  reset(): void {
    writeSettings("fx:reset", { ...normalise(null), model: this.settings().model });
    scope.lastCharacter = null;
  }

  private previousCharacter(settings: Recipe): CharacterSettings | null {
    const carried = characterOf(settings);
    if (carried !== null && carried !== "off") return characterSettings(carried);
    const saved = this.matchingCharacter(settings);
    if (saved) return characterPart(normalise(saved.fx));
    return scope.lastCharacter;
  }

  // A built-in character by id ("off" included), or a saved one's character part.
  applyCharacter(choice: string | UserPreset): void {
    const settings = this.settings();
    const next = typeof choice === "string" ? characterSettings(choice) : characterPart(normalise(choice.fx));
    const change = applyCharacter(settings, this.previousCharacter(settings), next);
    setParams(change, "fx:character");
    scope.lastCharacter = next;
    if (typeof choice !== "string") this.parts.usage("module_used", { module: "custom" });
    else if (choice !== "off") this.parts.usage("module_used", { module: choice });
  }

  setDisguise(amount: number, direction: Direction): void {
    setParams(disguise(amount, direction), "fx:mask");
  }

  async savePreset(kind: UserPreset["kind"], name: string): Promise<boolean> {
    const saved = await this.presets.save(kind, name, this.settings());
    if (saved) this.parts.status("ok", text(kind === "voice" ? "presets.savedVoice" : "presets.savedChar", { name: name.trim() }));
    return saved;
  }

  processTakes(): Promise<boolean> {
    return processPickedTakes({
      ...this.parts.process,
      refusal: () => (soundStores().app.procBusy ? "processing" : this.blocked() || (this.ab.state.rendering || this.ab.state.sweep.busy ? "rendering" : "")),
      project: () => this.project(),
      setBusy: (busy) => (soundStores().app.procBusy = busy),
      sharedFx: () => normalise(this.project()?.state.fx),
    });
  }

  // The cast panel's button: the Sound view on a take of that role, editing its own sound.
  openRole(roleId: string): void {
    const project = this.project();
    if (!project) return;
    const lines = new Set(project.script.lines.filter((line) => line.roleId === roleId).map((line) => line.id));
    const starred = [...lines].map((id) => project.state.lines[id]?.star).find((star) => star && project.takes.some((take) => take.file === star));
    const take = starred ?? [...project.takes].reverse().find((each) => lines.has(lineOfTakeFile(each.file) ?? ""))?.file;
    if (take) this.chooseTake(take);
    scope.role = true;
  }
}
