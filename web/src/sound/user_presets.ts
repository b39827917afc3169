// The user's own presets and characters, kept in the library (every project sees them):
// loaded once, and every change one `save_user_presets` call with the whole new list,
// strictly one after another. A change begun in another library folder does nothing.
import { reactive } from "vue";
import type { UserPreset } from "../bridge/command_records";
import { normalise, type Recipe } from "../model/recipe";

export interface PresetParts {
  load(): Promise<UserPreset[]>;
  save(list: UserPreset[]): Promise<UserPreset[]>;
  folder(): string | null;
  failed(kind: "read" | "save", failure: unknown): void;
}

export type PresetKind = UserPreset["kind"];

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export class UserPresets {
  readonly state = reactive({ list: [] as UserPreset[], loaded: false });
  private queue: Promise<unknown> = Promise.resolve();
  private folder: string | null = null;

  constructor(private readonly parts: PresetParts) {}

  // Presets belong to the library: another folder starts from nothing.
  private followFolder(): void {
    const folder = this.parts.folder();
    if (folder === this.folder) return;
    this.folder = folder;
    this.state.list = [];
    this.state.loaded = false;
  }

  async load(): Promise<void> {
    this.followFolder();
    if (this.state.loaded) return;
    const folder = this.folder;
    try {
      const list = await this.parts.load();
      if (this.parts.folder() !== folder) return;
      this.state.list = list;
      this.state.loaded = true;
    } catch (failure) {
      if (this.parts.folder() === folder) this.parts.failed("read", failure);
      throw failure;
    }
  }

  of(kind: PresetKind): UserPreset[] {
    return this.state.list.filter((preset) => preset.kind === kind);
  }

  // Saves under a name; a preset of the same kind whose name differs only in letter case
  // gives way to it.
  save(kind: PresetKind, name: string, fx: Recipe): Promise<boolean> {
    const entry: UserPreset = { kind, name: name.trim(), fx: normalise(fx) };
    return this.change((list) => {
      const at = list.findIndex((preset) => preset.kind === kind && sameName(preset.name, entry.name));
      return at < 0 ? [...list, entry] : list.map((preset, k) => (k === at ? entry : preset));
    });
  }

  remove(kind: PresetKind, name: string): Promise<boolean> {
    return this.change((list) => list.filter((preset) => !(preset.kind === kind && preset.name === name)));
  }

  private change(edit: (list: UserPreset[]) => UserPreset[]): Promise<boolean> {
    const folder = this.parts.folder();
    const run = this.queue.then(async () => {
      if (this.parts.folder() !== folder) return false;
      this.followFolder();
      try {
        if (!this.state.loaded) await this.load();
        if (this.parts.folder() !== folder) return false;
        const stored = await this.parts.save(edit(this.state.list));
        if (this.parts.folder() !== folder) return false;
        this.state.list = stored;
        return true;
      } catch (failure) {
        if (this.parts.folder() === folder && this.state.loaded) this.parts.failed("save", failure);
        return false;
      }
    });
    this.queue = run;
    return run;
  }
}
