// The built-in model table. Files of the public model-hosting endpoint are pinned to a
// revision, so their bytes and digests never change; the maker's own files sit under
// their digest on the maker's download endpoint.
#include "auto/catalogue.hpp"

namespace dubdesk {
namespace {

// hosted() appends its path directly, so the slash at the end belongs here and the paths start
// without one.
constexpr std::string_view kHosting = "https://huggingface.co/";
constexpr std::string_view kMaker = "https://service.halvorne.com/studio/models/";
// The maker publishes its files' digests with the files; they are not known to this
// build yet, so a download of these files fails its digest check.
constexpr std::string_view kUnpublished =
    "0000000000000000000000000000000000000000000000000000000000000000";

// The path carries the pinned revision, so moving a file to another revision means changing its
// path, digest and size together. The name is separate from the path because it is the one used in
// the models folder.
std::shared_ptr<const ModelFile> hosted(std::string name, std::string_view path,
                                        std::string sha256, std::uint64_t size) {
  return std::make_shared<const ModelFile>(
      ModelFile{std::move(name), std::string(kHosting) + std::string(path), std::move(sha256), size});
}

// The digest goes into both the address and the record, so the two cannot drift apart when it
// changes.
std::shared_ptr<const ModelFile> maker(std::string name, std::string_view remote,
                                       std::string_view sha256, std::uint64_t size) {
  // The parts join as base, digest, slash, remote name. The local name plays no part in the
  // address.
  std::string url = std::string(kMaker) + std::string(sha256) + "/" + std::string(remote);
  return std::make_shared<const ModelFile>(
      ModelFile{std::move(name), std::move(url), std::string(sha256), size});
}

// Makes the records first and then the packs that point to them. Silero, segmentation and
// embedding are each made once and held by both recognition packs, so a change to one of them
// reaches both. Local names have to stay unique, since catalogue_file and missing_model_files tell
// files apart by name alone.
Catalogue build_catalogue() {
  // The last argument is the exact length in bytes. model_present compares it with the file on
  // disk, so a number that is off by one makes a complete file count as missing.
  const auto turbo = hosted(
      "ggml-large-v3-turbo-q8_0.bin",
      "ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"
      "ggml-large-v3-turbo-q8_0.bin",
      "317eb69c11673c9de1e1f0d459b253999804ec71ac4c23c17ecf5fbe24e259a1", 874188075);
  const auto silero = hosted(
      "ggml-silero-v6.2.0.bin",
      "ggml-org/whisper-vad/resolve/9ffd54a1e1ee413ddf265af9913beaf518d1639b/"
      "ggml-silero-v6.2.0.bin",
      "2aa269b785eeb53a82983a20501ddf7c1d9c48e33ab63a41391ac6c9f7fb6987", 885098);
  // The remote file is plainly called model.onnx; the local name says which model it is and keeps
  // it from clashing with others in the one folder.
  const auto segmentation = hosted(
      "pyannote-segmentation-3.0.onnx",
      "csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/resolve/"
      "9403a6902bb58e3d5ae8c7e77c3422de279db2e0/model.onnx",
      "220ad67ca923bef2fa91f2390c786097bf305bceb5e261d4af67b38e938e1079", 5992913);
  const auto embedding = hosted(
      "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx",
      "csukuangfj/speaker-embedding-models/resolve/0743f301363dec56491a490f6d6cbc9d67f9a3bf/"
      "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx",
      "98daf9bcf1c8abf3db374fec4c27a5eda7c58705bb3f180d057b085a72a88bb5", 29596979);
  const auto large = hosted(
      "ggml-large-v3-q5_0.bin",
      "ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"
      "ggml-large-v3-q5_0.bin",
      "d75795ecff3f83b5faa89d1900604ad8c780abd5739fae406de19f23ecd98ad1", 1081140203);
  // The translator, its tokenizer and its configuration come from this one revision, so they
  // change together and stay matched. The trailing slash lets each file name be appended directly.
  constexpr std::string_view madlad =
      "google/madlad400-3b-mt/resolve/fa184c675da0b5c9e1c8694fccd4e12e2d422094/";
  const auto translator =
      hosted("madlad400-3b-mt-q4k.gguf", std::string(madlad) + "model-q4k.gguf",
             "ea6e5531a3e95213c7f0635988d119e078a655c09306e47851e15d4c0c3f9c37", 1654597280);
  const auto tokenizer =
      hosted("madlad400-3b-mt-tokenizer.json", std::string(madlad) + "tokenizer.json",
             "a2799ccc696b752ba00c34f58726bfe253a04921ceb6cfc620400f560474790b", 16629031);
  const auto config =
      hosted("madlad400-3b-mt-config.json", std::string(madlad) + "config.json",
             "cad399cab799b99409a6ec2d90d72552257c2bb752861261d2016691e0643e7c", 749);
  const auto demucs = hosted(
      "htdemucs.onnx",
      "smank/htdemucs-onnx/resolve/fb1fd25aa6260c253d86bbb4aa26b73aebc79f10/htdemucs.onnx",
      "d2b401f322558cd57d67a752ed7be3fa55178a0626011eda8ac7bb74e17280c0", 304321552);
  // The local name has hyphens where the remote one has underscores; only the local one is looked
  // up in the folder.
  const auto bandit =
      maker("bandit-v2-multi-48k.onnx", "bandit_v2_multi_48k.onnx", kUnpublished, 157487322);

  // Shared by turbo and large, which differ only in their Whisper file. It has to cover all the
  // files of both packs.
  constexpr std::string_view recognition =
      "Whisper, Silero VAD: MIT; pyannote segmentation-3.0: MIT; 3D-Speaker CAM++: Apache-2.0";
  Catalogue catalogue;
  // The order counts for lookups, which take the first match: the Silero file is found in turbo
  // before large is reached, though both give the same record. The ids are the keys model_pack
  // compares byte for byte, so renaming one breaks callers that ask for the old id.
  catalogue.packs = {
      {"turbo", std::string(recognition), {turbo, silero, segmentation, embedding}},
      {"large", std::string(recognition), {large, silero, segmentation, embedding}},
      {"translate", "MADLAD-400: Apache-2.0", {translator, tokenizer, config}},
      {"separate", "Demucs v4 (htdemucs), ONNX conversion: MIT", {demucs}},
      {"separateFilm",
       "Bandit v2 (multilingual) weights by Karn N. Watcharasupat, Chih-Wei Wu, Iroro Orife: "
       "CC BY-SA 4.0, converted to ONNX; code: Apache-2.0",
       {bandit}},
      {"demo",
       "Tears of Steel (CC) Blender Foundation | https://mango.blender.org: CC BY 3.0; "
       "soundtrack (C) Joram Letwory: CC BY-ND 3.0",
       {maker("tears-of-steel-demo.mp4", "tears-of-steel-demo.mp4", kUnpublished, 10519117),
        maker("tears-of-steel-voice.flac", "tears-of-steel-voice.flac", kUnpublished, 2398433),
        maker("tears-of-steel-music.flac", "tears-of-steel-music.flac", kUnpublished, 2033362),
        maker("tears-of-steel-effects.flac", "tears-of-steel-effects.flac", kUnpublished, 13549),
        maker("tears-of-steel-ATTRIBUTION.txt", "tears-of-steel-ATTRIBUTION.txt", kUnpublished,
              1184)}},
  };
  return catalogue;
}

}  // namespace

const Catalogue& builtin_catalogue() {
  // Built on the first call and kept for the rest of the run. The language makes this
  // initialisation happen once even when several threads call together, and later callers get a
  // reference to the same constant object.
  static const Catalogue catalogue = build_catalogue();
  return catalogue;
}

}  // namespace dubdesk
