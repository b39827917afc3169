// Taking the original voices out of the bed: the model pack downloaded first when it misses
// bytes, the separation, its use switched on, and the separated tracks' size and removal.
import { reactive } from "vue";
import type { ModelPack, SeparationState } from "../bridge/command_records";
import { text } from "../texts/text";
import { sizeText } from "./mix_texts";
import { mixView } from "./mix_view";

export interface BedVoicesParts {
  project(): { id: string } | null;
  models(): Promise<{ packs: ModelPack[] }>;
  download(packs: string[]): Promise<unknown>;
  cancel(): Promise<unknown>;
  separate(id: string): Promise<unknown>;
  size(id: string): Promise<number>;
  deleteSeparated(id: string): Promise<unknown>;
  // Whether separation is on in the mix; switches it on under the lines.
  sepOn(): boolean;
  switchOn(): void;
  // After a separation or its removal: the manifest and the separation playback uses.
  refresh(): Promise<void>;
  usage(event: string): void;
  confirmDelete(size: string): Promise<boolean>;
  clearJob(kind: string): void;
  errorText(failure: unknown): string;
  cancelled(failure: unknown): boolean;
}

export const bedVoices = reactive({
  busy: false,
  // The last failure's text maker: the error is made in the language shown now.
  fault: null as (() => string) | null,
  get error(): string | null {
    return this.fault ? this.fault() : null;
  },
  packs: null as ModelPack[] | null,
  size: { project: null as string | null, bytes: null as number | null },
});

export function resetBedVoices(): void {
  Object.assign(bedVoices, { busy: false, fault: null, size: { project: null, bytes: null } });
}

const packIds = ["separateFilm", "separate"];

export const separationState = (): SeparationState => mixView.manifest?.separation ?? "none";

// Of the two packs in the model list's order, the first that misses nothing, else the film one.
export function separationPack(packs: readonly ModelPack[] | null): ModelPack | null {
  const candidates = (packs ?? []).filter((pack) => packIds.includes(pack.id));
  return candidates.find((pack) => pack.missing === 0) ?? candidates.find((pack) => pack.id === "separateFilm") ?? null;
}

// The running job's percentage while it is a separation or a model download.
export function progressText(job: { kind: string; done: number | null } | null): string {
  if (job && (job.kind === "separate" || job.kind === "models") && job.done !== null) return `${Math.round(job.done * 100)}%`;
  return text("bedVoices.preparing");
}

export function leadText(): string {
  const pack = separationPack(bedVoices.packs);
  return pack && pack.missing > 0 ? text("bedVoices.needsModel", { size: sizeText(pack.missing) }) : text("bedVoices.note");
}

// The size is shown once known and positive, while nothing runs and tracks exist.
export const sizeShown = (): number | null => {
  const bytes = bedVoices.size.bytes;
  return separationState() !== "none" && !bedVoices.busy && bytes !== null && bytes > 0 ? bytes : null;
};

export class BedVoices {
  constructor(private readonly parts: BedVoicesParts) {}

  async loadPacks(): Promise<ModelPack[]> {
    if (!bedVoices.packs) bedVoices.packs = (await this.parts.models()).packs;
    return bedVoices.packs;
  }

  async run(): Promise<void> {
    const parts = this.parts;
    const project = parts.project();
    if (!project || bedVoices.busy) return;
    bedVoices.busy = true;
    bedVoices.fault = null;
    try {
      let pack = separationPack(await this.loadPacks());
      if (pack && pack.missing > 0) {
        await parts.download([pack.id]);
        bedVoices.packs = (await parts.models()).packs;
        pack = separationPack(bedVoices.packs);
        if (!pack || pack.missing > 0) return;
      }
      if (parts.project() !== project) return;
      await parts.separate(project.id);
      parts.usage("separation_used");
      if (parts.project() !== project) return;
      if (!parts.sepOn()) parts.switchOn();
      await parts.refresh();
    } catch (failure) {
      if (parts.project() === project && !parts.cancelled(failure)) {
        const reason = parts.errorText(failure);
        bedVoices.fault = () => reason;
      }
    } finally {
      bedVoices.busy = false;
      parts.clearJob("separate");
      parts.clearJob("models");
    }
    await this.measure();
  }

  stop(): void {
    this.parts.cancel().catch(() => {});
  }

  // Whenever the separation state changes.
  async measure(): Promise<void> {
    const project = this.parts.project();
    if (!project) return;
    try {
      const bytes = await this.parts.size(project.id);
      if (this.parts.project() === project) bedVoices.size = { project: project.id, bytes };
    } catch {
      if (this.parts.project() === project) bedVoices.size = { project: project.id, bytes: null };
    }
  }

  async remove(): Promise<void> {
    const parts = this.parts;
    const project = parts.project();
    if (!project) return;
    if (!(await parts.confirmDelete(sizeText(bedVoices.size.bytes ?? 0)))) return;
    try {
      await parts.deleteSeparated(project.id);
      bedVoices.size = { project: project.id, bytes: 0 };
      await parts.refresh();
    } catch (failure) {
      if (parts.project() === project) {
        const reason = parts.errorText(failure);
        bedVoices.fault = () => text("bedVoices.deleteFailed", { reason });
      }
    }
  }

  // Closing the project ends a running separation.
  closed(): void {
    if (bedVoices.busy) this.stop();
    resetBedVoices();
  }
}
