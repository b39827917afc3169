// Importing a folder of audio files: WAV files the studio stores kept as they are, others
// converted by the real tool, and each file that cannot be imported reported while the
// others go in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "exchange/import/import_fixture.hpp"
#include "takes/text_key.hpp"

namespace dubdesk::exchange_test {
namespace {

// The format a WAV file's header states: {"rate", "channels", "bits"}.
Json header_format(const std::string& bytes) {
  // The low byte comes first in a WAV header. The cast to uint8_t stops a byte above 127 from
  // turning negative: 0x80 0xBB reads as 128 + 187 * 256 = 48000.
  const auto u16 = [&](std::size_t at) { return std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8; };
  // The upper half is made unsigned before the shift, because shifting a large int by 16 could
  // overflow.
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  // These offsets hold when the "fmt " chunk directly follows the 12-byte RIFF header. The string
  // needs at least 36 bytes, since nothing here checks its length.
  return Json{{"rate", u32(24)}, {"channels", u16(22)}, {"bits", u16(34)}};
}

// A project with an empty folder beside its own files. A test has to write its sources before it
// calls inspect, because picks name items of that inspection by index.
struct FolderImport : ::testing::Test {
  FolderImport() { fs::create_directories(folder); }
  // One source for each way a file can differ: a.wav is mono 16-bit PCM and can be stored as it
  // is, b.wav has float samples, c.wav has two channels, d.wav is µ-law, and e.wav is too large.
  void write_sources() {
    tool_wav(folder / "a.wav", "sine=frequency=440:sample_rate=44100:duration=0.5", "-c:a pcm_s16le");
    tool_wav(folder / "b.wav", "sine=frequency=440:sample_rate=48000:duration=0.25", "-c:a pcm_f32le");
    tool_wav(folder / "c.wav", "sine=frequency=440:sample_rate=44100:duration=0.25", "-ac 2 -c:a pcm_s16le");
    tool_wav(folder / "d.wav", "sine=frequency=440:sample_rate=8000:duration=0.25", "-c:a pcm_mulaw");
    // 600 MiB that take no room on the disk.
    std::ofstream(folder / "e.wav") << "RIFF";
    // 600 << 20 is 629145600 bytes, far past the 134217728 a take may have. Growing the file this
    // way avoids writing them.
    fs::resize_file(folder / "e.wav", 600ull << 20);
  }
  StudioProject project{"film", true};
  Importer importer{project};
  fs::path folder = project.dir / "returned";
};

TEST_F(FolderImport, StudioWavsAreKeptOthersConvertedAndAnOversizedFileFailsAlone) {
  write_sources();
  const std::uint64_t token = importer.inspect(folder, true);
  // Items are numbered in the order of the file names, so 0 is a.wav and 4 is e.wav.
  Json reply = importer.import(token, picks({{0, "L1"}, {1, "L2"}, {2, "L4"}, {3, "L5"}, {4, "L6"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  Json& ok = reply["ok"];
  // In a folder import a bad file is listed under "failed" and the reply is still "ok"; a package
  // with a bad take is refused as a whole.
  EXPECT_EQ(ok["failed"], parse(R"([{"name": "e.wav", "fault": {"code": "take.tooBig"}}])"));
  EXPECT_EQ(ok["roomTone"], nullptr);
  ASSERT_EQ(ok["added"].size(), 4u);
  const std::vector<std::string> files = {"L1-t1.wav", "L2-t1.wav", "L4-t1.wav", "L5-t1.wav"};
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ok["added"][i]["file"], files[i]);

  // The 44.1 kHz 16-bit file as it came; the float, stereo and µ-law ones as 48 kHz mono 24 bit.
  EXPECT_EQ(read_bytes(importer.takes() / "L1-t1.wav"), read_bytes(folder / "a.wav"));
  EXPECT_EQ(header_format(read_bytes(importer.takes() / "L1-t1.wav")),
            parse(R"({"rate": 44100, "channels": 1, "bits": 16})"));
  for (const char* converted : {"L2-t1.wav", "L4-t1.wav", "L5-t1.wav"}) {
    EXPECT_EQ(header_format(read_bytes(importer.takes() / converted)),
              parse(R"({"rate": 48000, "channels": 1, "bits": 24})"))
        << converted;
    // ffprobe reads the file independently of header_format, so a header that merely has the right
    // bytes at the fixed offsets is not enough.
    EXPECT_EQ(probe_audio(importer.takes() / converted),
              parse(R"({"codec_name": "pcm_s24le", "sample_rate": "48000", "channels": 1})"))
        << converted;
  }
  // Item 2 is c.wav: 0.25 s at 44.1 kHz is 11025 frames, which become 12000 at 48 kHz, so the
  // length stays the same.
  EXPECT_EQ(ok["added"][2]["seconds"], 0.25);

  Json session = importer.session();
  Json script = studio_script();
  Json& meta = session["takes"]["L2-t1.wav"];
  EXPECT_EQ(meta["note"], "b.wav");
  // A plain WAV brings no text key, so the import takes it from the studio's script, from the line
  // that was picked.
  EXPECT_EQ(meta["textKey"], text_key(script["lines"][1], std::nullopt));
  EXPECT_EQ(meta["rev"], 0);
  EXPECT_EQ(meta["batch"], ok["batch"]);
  EXPECT_EQ(meta["rate"], 48000);
  // The digest is that of the stored, converted file and not of the source b.wav.
  EXPECT_EQ(meta["digest"], sha1_of(importer.takes() / "L2-t1.wav"));
  EXPECT_TRUE(meta.contains("created"));
  EXPECT_FALSE(meta.contains("capture"));
  EXPECT_EQ(ok["added"][1]["chosen"], false);
  EXPECT_EQ(names_in(importer.takes()), (std::set<std::string>(files.begin(), files.end())));  // no ".convert"

  // Without captures the same files are stored again, under the next numbers.
  Json again = importer.import(token, picks({{0, "L1"}}));
  EXPECT_EQ(again["ok"]["added"][0]["file"], "L1-t2.wav");
}

TEST_F(FolderImport, WithoutTheToolOnlyTheFileToConvertFails) {
  // The studio is handed an error in place of a path to the tool. The shell commands that write
  // the sources below still run the real ffmpeg.
  StudioProject bare("film", std::optional<Result<fs::path>>(
                                 Unexpected(error_new(ErrorCode::FfmpegMissing).with_string("path", "ffmpeg"))));
  Importer without(bare);
  const fs::path source = bare.dir / "returned";
  fs::create_directories(source);
  tool_wav(source / "a.wav", "sine=sample_rate=48000:duration=0.1", "-c:a pcm_s24le");
  // Float samples have to be converted, while the 24-bit PCM of a.wav can be stored without the
  // tool.
  tool_wav(source / "b.wav", "sine=sample_rate=48000:duration=0.1", "-c:a pcm_f32le");
  const std::uint64_t token = without.inspect(source, true);
  Json reply = without.import(token, picks({{0, "L1"}, {1, "L2"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["failed"],
            parse(R"([{"name": "b.wav", "fault": {"code": "ffmpeg.missing", "params": {"path": "ffmpeg"}}}])"));
  ASSERT_EQ(reply["ok"]["added"].size(), 1u);
  EXPECT_EQ(names_in(without.takes()), (std::set<std::string>{"L1-t1.wav"}));
}

TEST_F(FolderImport, AFileTheToolCannotReadFailsWithItsMessageAndLeavesNoConvertFile) {
  // These 16 bytes carry the RIFF and WAVE marks but no format chunk. The inspection still lists
  // the file, so the failure shows at the import.
  std::ofstream(folder / "x.wav") << "RIFF....WAVEjunk";
  const std::uint64_t token = importer.inspect(folder, true);
  Json reply = importer.import(token, picks({{0, "L1"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  Json& fault = reply["ok"]["failed"][0]["fault"];
  EXPECT_EQ(fault["code"], "exchange.convert");
  EXPECT_EQ(fault["params"]["file"], "x.wav");
  // Just the start is compared, because what follows is the tool's own wording.
  EXPECT_TRUE(fault["params"]["detail"].get<std::string>().starts_with("ffmpeg.failed")) << compact(fault);
  // A partly written convert file would be seen here, as names_in includes dot files.
  EXPECT_TRUE(names_in(importer.takes()).empty());
}

// 1000 s of µ-law at 8 kHz is 8 MB; as a 48 kHz 24-bit take it would be 144 MB.
TEST_F(FolderImport, AConversionPastTheTakeCapIsTooBig) {
  tool_wav(folder / "long.wav", "anoisesrc=sample_rate=8000:duration=1000:amplitude=0.1", "-c:a pcm_mulaw");
  const std::uint64_t token = importer.inspect(folder, true);
  Json reply = importer.import(token, picks({{0, "L1"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  // The source is under the cap of 134217728 bytes and its conversion is over it, so the limit has
  // to hold for the tool's output as well.
  EXPECT_EQ(reply["ok"]["failed"], parse(R"([{"name": "long.wav", "fault": {"code": "take.tooBig"}}])"));
  EXPECT_TRUE(names_in(importer.takes()).empty());  // the tool's output is gone
}

TEST_F(FolderImport, AFileSwappedForAFifoOrALinkAfterTheInspectionFailsWithoutAHang) {
  tool_wav(folder / "a.wav", "sine=sample_rate=48000:duration=0.1", "-c:a pcm_s24le");
  tool_wav(folder / "b.wav", "sine=sample_rate=48000:duration=0.1", "-c:a pcm_s24le");
  tool_wav(folder / "c.wav", "sine=sample_rate=48000:duration=0.1", "-c:a pcm_s24le");
  const std::uint64_t token = importer.inspect(folder, true);
  fs::remove(folder / "a.wav");
  // Opening a FIFO to read normally blocks until something opens it to write. Nothing does so
  // here, so a plain open would hang the import.
  ASSERT_EQ(::mkfifo((folder / "a.wav").c_str(), 0644), 0);
  fs::rename(folder / "b.wav", project.dir / "elsewhere.wav");
  // The link leads to a perfectly good WAV, so it is refused for being a link and not for what it
  // contains.
  fs::create_symlink(project.dir / "elsewhere.wav", folder / "b.wav");
  Json reply = importer.import(token, picks({{0, "L1"}, {1, "L2"}, {2, "L5"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  Json& failed = reply["ok"]["failed"];
  ASSERT_EQ(failed.size(), 2u) << compact(failed);
  EXPECT_EQ(failed[0]["fault"], parse(R"({"code": "file.unreadable", "params": {"file": "a.wav", "detail": "not a regular file"}})"));
  EXPECT_EQ(failed[1]["name"], "b.wav");
  EXPECT_EQ(failed[1]["fault"]["code"], "file.unreadable");
  // c.wav was left alone and still goes in beside the two failures.
  EXPECT_EQ(reply["ok"]["added"].size(), 1u);
}

}  // namespace
}  // namespace dubdesk::exchange_test
