// Every api method: its command, its argument keys in the order of the method's
// parameters, and the arguments it fills itself (dialog titles from the interface texts).
import { text } from "../texts/text";

type Args = Record<string, unknown>;
export interface ApiRow {
  command: string;
  keys: readonly string[];
  fill?: Record<string, (args: Args) => unknown>;
  samples?: true;  // the answer is a list of samples, handed over as a Float32Array
  whole?: true;    // the method's one parameter is the arguments object itself
}

const title = (key: string) => ({ title: () => text(`dialogs.${key}`) });

export const reportHeads = [
  "actor", "roles", "lines", "done", "left", "todo", "recorded", "review", "retake", "stale",
] as const;

function reportWords() {
  return {
    head: reportHeads.map((head) => text(`report.head.${head}`)),
    noActor: text("report.noActor"),
    noRole: text("report.noRole"),
    total: text("report.total"),
  };
}

export const apiTable = {
  snapshot: { command: "library_snapshot", keys: [] },
  pickLibrary: { command: "pick_library", keys: ["title"], fill: title("library") },
  chooseLibrary: { command: "choose_library", keys: ["retry"] },
  open: { command: "open_project", keys: ["id"] },
  rename: { command: "rename_project", keys: ["id", "title", "short"] },
  remove: { command: "delete_project", keys: ["id"] },
  saveEdit: { command: "save_edit", keys: ["id", "rev", "script", "state", "mix"] },
  createDemo: { command: "create_demo", keys: [] },
  reveal: { command: "reveal_project", keys: ["id"] },
  pickVideo: { command: "pick_video", keys: ["title"], fill: title("video") },
  sampleTracks: { command: "sample_tracks", keys: [] },
  importVideo: { command: "import_video", keys: ["choice"] },
  importCancel: { command: "import_cancel", keys: [] },
  relinkOriginal: { command: "relink_original", keys: ["id", "title"], fill: title("original") },
  referenceAudio: { command: "reference_audio", keys: ["id", "from", "to"], samples: true },
  projectSubtitles: { command: "project_subtitles", keys: ["id"] },
  extractSubtitles: { command: "extract_subtitles", keys: ["id"] },
  extractSubtitlesCancel: { command: "extract_subtitles_cancel", keys: [] },
  createProject: {
    command: "create_project",
    keys: ["title", "seconds", "fromScript", "dialog"],
    fill: { dialog: () => text("dialogs.scriptJson") },
  },
  subtitleScript: { command: "subtitle_script", keys: ["id", "name"] },
  readScript: { command: "read_script", keys: ["pick", "encoding", "title"], fill: title("script") },
  readEdl: { command: "read_edl", keys: ["id", "title"], fill: title("edl") },
  sessionReport: { command: "session_report", keys: ["id"] },
  exportReport: {
    command: "export_report",
    keys: ["id", "title", "words"],
    fill: { ...title("report"), words: reportWords },
  },
  setTimecode: { command: "set_timecode", keys: ["id", "origin", "display"] },
  audioInputs: { command: "audio_inputs", keys: [] },
  audioOutputs: { command: "audio_outputs", keys: [] },
  audioOpen: { command: "audio_open", keys: ["device", "blocks"] },
  audioClose: { command: "audio_close", keys: ["epoch"] },
  audioClock: { command: "audio_clock", keys: [] },
  trash: { command: "trash_take", keys: ["id", "file"] },
  restore: { command: "restore_take", keys: ["id", "file"] },
  listSpool: { command: "list_spool", keys: [] },
  dropSpool: { command: "drop_spool", keys: ["capture"] },
  saveSpooled: { command: "save_spooled", keys: ["capture"] },
  exportSpooled: { command: "export_spooled", keys: ["capture", "title"], fill: title("spooled") },
  takeQc: { command: "take_qc", keys: ["id", "file"] },
  journalOpen: { command: "journal_open", keys: ["meta"] },
  journalClose: { command: "journal_close", keys: ["capture"] },
  journalList: { command: "journal_list", keys: [] },
  journalRecover: { command: "journal_recover", keys: ["capture"] },
  journalExport: { command: "journal_export", keys: ["capture", "title"], fill: title("journal") },
  userPresets: { command: "user_presets", keys: [] },
  saveUserPresets: { command: "save_user_presets", keys: ["list"] },
  renderComp: { command: "render_comp", keys: ["id", "line", "recipe", "origin", "parts"] },
  renderEdit: { command: "render_edit", keys: ["id", "take", "edits", "origin", "to"] },
  previewEdit: { command: "preview_edit", keys: ["id", "take", "edits"] },
  preview: { command: "render_preview", keys: ["id", "take", "fx", "generation"] },
  process: { command: "process_project", keys: ["id", "fx"] },
  autoModels: { command: "auto_models", keys: [] },
  autoDownload: { command: "auto_download", keys: ["packs"] },
  autoImportModels: { command: "auto_import_models", keys: ["title"], fill: title("models") },
  pickModels: { command: "pick_models", keys: ["title"], fill: title("modelsFolder") },
  defaultModels: { command: "default_models", keys: [] },
  autoMarkup: { command: "auto_markup", keys: ["id", "options"] },
  autoCancel: { command: "auto_cancel", keys: [] },
  proofTake: { command: "proof_take", keys: ["id", "file"] },
  proofCancel: { command: "proof_cancel", keys: [] },
  takeProofs: { command: "take_proofs", keys: ["id", "line"] },
  separateBed: { command: "separate_bed", keys: ["id"] },
  separationState: { command: "separation_state", keys: ["id"] },
  separatedSize: { command: "separated_size", keys: ["id"] },
  deleteSeparated: { command: "delete_separated", keys: ["id"] },
  bedPeaks: { command: "bed_peaks", keys: ["id"], samples: true },
  mixManifest: { command: "mix_manifest", keys: ["id", "mix"] },
  bedAudio: { command: "bed_audio", keys: ["id", "from", "len", "layout", "shape"], samples: true },
  setVoiceLevel: { command: "set_voice_level", keys: ["id", "lufs"] },
  mixSnapshots: { command: "mix_snapshots", keys: ["id"] },
  saveMixSnapshot: { command: "save_mix_snapshot", keys: ["id", "name", "mix"] },
  deleteMixSnapshot: { command: "delete_mix_snapshot", keys: ["id", "snap"] },
  renderMaster: { command: "render_master", keys: ["id", "profile"] },
  masterState: { command: "master_state", keys: ["id", "profile"] },
  planStems: { command: "plan_stems", keys: ["id", "opts", "title"], fill: title("stems") },
  exportStems: { command: "export_stems", keys: ["id", "token"] },
  dropPlan: { command: "drop_plan", keys: ["token"] },
  exportMix: {
    command: "export_mix",
    keys: ["id", "opts", "title"],
    fill: {
      title: (args) =>
        text((args.opts as { format?: string } | null)?.format === "mp4" ? "dialogs.voiced" : "dialogs.mix"),
    },
  },
  exportPremaster: { command: "export_premaster", keys: ["id", "title"], fill: title("premaster") },
  importPackage: { command: "import_package", keys: ["title"], fill: title("package") },
  exchangeRolesOut: { command: "exchange_roles_out", keys: ["id", "opts", "title"], fill: title("rolesOut") },
  exchangeOpen: { command: "exchange_open", keys: ["title"], fill: title("rolesOpen") },
  exchangeReturn: { command: "exchange_return", keys: ["id", "opts", "title"], fill: title("takesBack") },
  exchangeInspect: {
    command: "exchange_inspect",
    keys: ["id", "folder", "title"],
    fill: { title: (args) => text(args.folder === true ? "dialogs.takesFolder" : "dialogs.takesIn") },
  },
  exchangeImport: { command: "exchange_import", keys: ["id", "token", "opts"] },
  exchangeDrop: { command: "exchange_drop", keys: ["token"] },
  updateState: { command: "update_state", keys: [] },
  updateCheck: { command: "update_check", keys: [] },
  updateDownload: { command: "update_download", keys: [] },
  updateInstall: { command: "update_install", keys: [] },
  telemetryState: { command: "telemetry_state", keys: [] },
  telemetryConsent: { command: "telemetry_consent", keys: ["errors", "usage"] },
  telemetryReport: { command: "telemetry_report", keys: [], whole: true },
  telemetryNote: { command: "telemetry_note", keys: ["line"] },
  telemetryEvent: { command: "telemetry_event", keys: ["name", "props"] },
  telemetryLog: { command: "telemetry_log", keys: [] },
  telemetryFeedback: { command: "telemetry_feedback", keys: ["description", "email", "log", "kind"] },
  telemetryClose: { command: "telemetry_close", keys: [] },
  fonts: { command: "fonts", keys: [] },
  addFont: { command: "add_font", keys: ["title"], fill: title("font") },
  fontFile: { command: "font_file", keys: ["id"] },
  removeFont: { command: "remove_font", keys: ["id"] },
  downloadFont: { command: "download_font", keys: ["id"] },
  catalogueFile: { command: "catalogue_file", keys: ["id", "file"] },
  forgetFont: { command: "forget_font", keys: ["id"] },
} satisfies Record<string, ApiRow>;
