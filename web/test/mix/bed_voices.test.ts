import { beforeEach, describe, expect, it } from "vitest";
import type { ModelPack } from "../../src/bridge/command_records";
import { BedVoices, bedVoices, leadText, progressText, resetBedVoices, separationPack, sizeShown, type BedVoicesParts } from "../../src/mix/bed_voices";
import type { MixManifest } from "../../src/mix/mix_records";
import { mixView, resetMixView } from "../../src/mix/mix_view";
import { currentLang } from "../../src/texts/text";

const pack = (id: string, missing: number): ModelPack => ({ id, size: 120e6, missing });

function rig(packs: ModelPack[][], over: Partial<BedVoicesParts> = {}) {
  const calls: string[] = [];
  let on = false;
  let answer = 0;
  const project = { id: "p1" };
  const parts: BedVoicesParts = {
    project: () => project,
    models: async () => (calls.push("models"), { packs: packs[Math.min(answer++, packs.length - 1)] }),
    download: async (ids) => void calls.push(`download ${ids.join(",")}`),
    cancel: async () => void calls.push("cancel"),
    separate: async (id) => void calls.push(`separate ${id}`),
    size: async () => (calls.push("size"), 2_500_000_000),
    deleteSeparated: async (id) => void calls.push(`delete ${id}`),
    sepOn: () => on,
    switchOn: () => (calls.push("use on"), (on = true)),
    refresh: async () => void calls.push("refresh"),
    usage: (event) => calls.push(`usage ${event}`),
    confirmDelete: async (size) => (calls.push(`ask ${size}`), true),
    clearJob: (kind) => calls.push(`job ${kind} cleared`),
    errorText: (failure) => (failure as Error).message,
    cancelled: (failure) => (failure as Error).message === "cancelled",
    ...over,
  };
  return { voices: new BedVoices(parts), calls };
}

beforeEach(() => {
  resetMixView();
  resetBedVoices();
  bedVoices.packs = null;
});

describe("removing the original voices", () => {
  it("picks the first pack that misses nothing, else the film one", () => {
    expect(separationPack([pack("separateFilm", 5), pack("separate", 0)])?.id).toBe("separate");
    expect(separationPack([pack("separate", 3), pack("separateFilm", 5)])?.id).toBe("separateFilm");
    expect(separationPack([pack("whisper", 0)])).toBeNull();
  });

  it("downloads the model first, then separates, switches the use on and refreshes", async () => {
    const { voices, calls } = rig([[pack("separateFilm", 250e6), pack("separate", 90e6)], [pack("separateFilm", 0), pack("separate", 90e6)]]);
    await voices.run();
    expect(calls).toEqual(["models", "download separateFilm", "models", "separate p1", "usage separation_used", "use on", "refresh", "job separate cleared", "job models cleared", "size"]);
    expect(bedVoices.busy).toBe(false);
    expect(bedVoices.error).toBeNull();
  });

  it("stops when the download still misses bytes", async () => {
    const { voices, calls } = rig([[pack("separateFilm", 250e6)]]);
    await voices.run();
    expect(calls).toEqual(["models", "download separateFilm", "models", "job separate cleared", "job models cleared"]);
  });

  it("says nothing of a stopped separation and shows another failure", async () => {
    const stopped = rig([[pack("separate", 0)]], {
      separate: async () => {
        throw new Error("cancelled");
      },
    });
    stopped.voices.stop();
    await stopped.voices.run();
    expect(stopped.calls[0]).toBe("cancel");
    expect(bedVoices.error).toBeNull();

    const broken = rig([[pack("separate", 0)]], {
      separate: async () => {
        throw new Error("the model is damaged");
      },
    });
    await broken.voices.run();
    expect(bedVoices.error).toBe("the model is damaged");
    expect(bedVoices.busy).toBe(false);
  });

  it("says how much the model downloads, and the progress of the running job", () => {
    bedVoices.packs = [pack("separateFilm", 250e6)];
    expect(leadText()).toBe("Takes the original voices out of the bed and keeps the music and effects. The sound separation model (250 MB) downloads once first.");
    bedVoices.packs = [pack("separateFilm", 0)];
    expect(leadText()).toContain("runs on this computer");
    expect(progressText({ kind: "separate", done: 0.426 })).toBe("43%");
    expect(progressText({ kind: "export", done: 0.5 })).toBe("preparing");
    expect(progressText(null)).toBe("preparing");
  });

  it("shows the tracks' size only once they exist and nothing runs, and deletes them after asking", async () => {
    const { voices, calls } = rig([[pack("separate", 0)]]);
    await voices.measure();
    expect(sizeShown()).toBeNull(); // no separation in the manifest
    mixView.manifest = { separation: "ready" } as MixManifest;
    expect(sizeShown()).toBe(2_500_000_000);
    await voices.remove();
    expect(calls.slice(-3)).toEqual(["ask 2.5 GB", "delete p1", "refresh"]);
    expect(bedVoices.size.bytes).toBe(0);
    expect(sizeShown()).toBeNull();
  });

  it("shows a failed deletion", async () => {
    const { voices } = rig([[pack("separate", 0)]], {
      deleteSeparated: async () => {
        throw new Error("busy");
      },
    });
    await voices.remove();
    expect(bedVoices.error).toBe("The separated tracks couldn't be deleted: busy");
    currentLang.value = "uk";
    try {
      expect(bedVoices.error).toBe("Не вдалося видалити розділені доріжки: busy");
    } finally {
      currentLang.value = "en";
    }
  });
});
