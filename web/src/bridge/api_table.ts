// Every api method: its command and the arguments it fills itself (dialog titles from the
// interface texts); its parameters are the command's other arguments in manifest order.
import { text, type KeyUnder } from "../texts/text";
import type { CommandArgs, CommandName } from "./command_types";

export interface ApiRow {
  command: CommandName;
  fill?: Record<string, (args: never) => unknown>;  // called with the arguments so far
  samples?: true;  // the answer is samples (raw floats or a list), handed over as a Float32Array
  whole?: true;    // the method's one parameter is the arguments object itself
}

const title = (key: KeyUnder<"dialogs">) => ({ title: () => text(`dialogs.${key}`) });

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
  snapshot: { command: "library_snapshot" },
  pickLibrary: { command: "pick_library", fill: title("library") },
  chooseLibrary: { command: "choose_library" },
  open: { command: "open_project" },
  rename: { command: "rename_project" },
  remove: { command: "delete_project" },
  saveEdit: { command: "save_edit" },
  createDemo: { command: "create_demo" },
  reveal: { command: "reveal_project" },
  pickVideo: { command: "pick_video", fill: title("video") },
  sampleTracks: { command: "sample_tracks" },
  importVideo: { command: "import_video" },
  importCancel: { command: "import_cancel" },
  relinkOriginal: { command: "relink_original", fill: title("original") },
  referenceAudio: { command: "reference_audio", samples: true },
  projectSubtitles: { command: "project_subtitles" },
  extractSubtitles: { command: "extract_subtitles" },
  extractSubtitlesCancel: { command: "extract_subtitles_cancel" },
  createProject: {
    command: "create_project",
    fill: { dialog: () => text("dialogs.scriptJson") },
  },
  subtitleScript: { command: "subtitle_script" },
  readScript: { command: "read_script", fill: title("script") },
  readEdl: { command: "read_edl", fill: title("edl") },
  sessionReport: { command: "session_report" },
  exportReport: {
    command: "export_report",
    fill: { ...title("report"), words: reportWords },
  },
  setTimecode: { command: "set_timecode" },
  audioInputs: { command: "audio_inputs" },
  audioOutputs: { command: "audio_outputs" },
  audioOpen: { command: "audio_open" },
  outputOpen: { command: "output_open" },
  outputClose: { command: "output_close" },
  outputPlay: { command: "output_play" },
  outputCue: { command: "output_cue" },
  outputEdit: { command: "output_edit" },
  outputStop: { command: "output_stop" },
  audioClose: { command: "audio_close" },
  audioSamples: { command: "audio_samples" },
  audioClock: { command: "audio_clock" },
  trash: { command: "trash_take" },
  restore: { command: "restore_take" },
  listSpool: { command: "list_spool" },
  dropSpool: { command: "drop_spool" },
  saveSpooled: { command: "save_spooled" },
  exportSpooled: { command: "export_spooled", fill: title("spooled") },
  takeQc: { command: "take_qc" },
  journalOpen: { command: "journal_open" },
  journalClose: { command: "journal_close" },
  journalList: { command: "journal_list" },
  journalRecover: { command: "journal_recover" },
  journalExport: { command: "journal_export", fill: title("journal") },
  userPresets: { command: "user_presets" },
  saveUserPresets: { command: "save_user_presets" },
  renderComp: { command: "render_comp" },
  renderEdit: { command: "render_edit" },
  previewEdit: { command: "preview_edit" },
  preview: { command: "render_preview" },
  process: { command: "process_project" },
  autoModels: { command: "auto_models" },
  autoDownload: { command: "auto_download" },
  autoImportModels: { command: "auto_import_models", fill: title("models") },
  pickModels: { command: "pick_models", fill: title("modelsFolder") },
  defaultModels: { command: "default_models" },
  autoMarkup: { command: "auto_markup" },
  autoCancel: { command: "auto_cancel" },
  proofTake: { command: "proof_take" },
  proofCancel: { command: "proof_cancel" },
  takeProofs: { command: "take_proofs" },
  separateBed: { command: "separate_bed" },
  separationState: { command: "separation_state" },
  separatedSize: { command: "separated_size" },
  deleteSeparated: { command: "delete_separated" },
  bedPeaks: { command: "bed_peaks", samples: true },
  pictureStills: { command: "picture_stills" },
  mixManifest: { command: "mix_manifest" },
  bedAudio: { command: "bed_audio", samples: true },
  setVoiceLevel: { command: "set_voice_level" },
  mixSnapshots: { command: "mix_snapshots" },
  saveMixSnapshot: { command: "save_mix_snapshot" },
  deleteMixSnapshot: { command: "delete_mix_snapshot" },
  renderMaster: { command: "render_master" },
  masterState: { command: "master_state" },
  planStems: { command: "plan_stems", fill: title("stems") },
  exportStems: { command: "export_stems" },
  exportCancel: { command: "export_cancel" },
  dropPlan: { command: "drop_plan" },
  exportMix: {
    command: "export_mix",
    fill: {
      title: (args: Partial<CommandArgs["export_mix"]>) =>
        text(args.opts?.format === "mp4" ? "dialogs.voiced" : "dialogs.mix"),
    },
  },
  exportPremaster: { command: "export_premaster", fill: title("premaster") },
  importPackage: { command: "import_package", fill: title("package") },
  exchangeRolesOut: { command: "exchange_roles_out", fill: title("rolesOut") },
  exchangeOpen: { command: "exchange_open", fill: title("rolesOpen") },
  exchangeReturn: { command: "exchange_return", fill: title("takesBack") },
  exchangeInspect: {
    command: "exchange_inspect",
    fill: {
      title: (args: Partial<CommandArgs["exchange_inspect"]>) =>
        text(args.folder === true ? "dialogs.takesFolder" : "dialogs.takesIn"),
    },
  },
  exchangeImport: { command: "exchange_import" },
  exchangeDrop: { command: "exchange_drop" },
  updateState: { command: "update_state" },
  updateCheck: { command: "update_check" },
  updateDownload: { command: "update_download" },
  updateInstall: { command: "update_install" },
  telemetryState: { command: "telemetry_state" },
  telemetryConsent: { command: "telemetry_consent" },
  telemetryReport: { command: "telemetry_report", whole: true },
  telemetryNote: { command: "telemetry_note" },
  telemetryEvent: { command: "telemetry_event" },
  telemetryLog: { command: "telemetry_log" },
  telemetryFeedback: { command: "telemetry_feedback" },
  telemetryClose: { command: "telemetry_close" },
  fonts: { command: "fonts" },
  addFont: { command: "add_font", fill: title("font") },
  fontFile: { command: "font_file" },
  removeFont: { command: "remove_font" },
  downloadFont: { command: "download_font" },
  catalogueFile: { command: "catalogue_file" },
  forgetFont: { command: "forget_font" },
} as const satisfies Record<string, ApiRow>;
