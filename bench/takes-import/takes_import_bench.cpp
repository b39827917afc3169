// The takes import (exchange_import's work: every take of a package read, checked,
// measured and staged, then committed) against Info-ZIP's unzip extracting the same takes
// of the same package, each file then flushed to disk as staging flushes its own. Each
// side runs three times, alternating. Then the commit alone of 4000 staged takes into a
// project of 16000 takes. Prints the best seconds of ours, of unzip, and the commit's.
// Usage: takes_import_bench WORK_FOLDER TAKES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/json/writer.hpp"
#include "exchange/import/commit_takes.hpp"
#include "exchange/import/import_takes.hpp"
#include "package/package_writer.hpp"

namespace fs = std::filesystem;
using namespace dubdesk;

namespace {

// Goes into both project.json and the package manifest, so the package names the project it is
// imported into.
constexpr const char* kUid = "0123456789abcdef0123";

// The steady clock never jumps when the system time is adjusted, so a difference of two readings
// is a true duration.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to read it. Binary mode matters because the WAV bytes pass through
// here too.
void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string capture_of(std::size_t i) {
  char text[48];
  // The fixed part has 24 characters and the number 12, so 36 plus the terminator fit the buffer;
  // the modulo keeps larger numbers from growing past 12 digits. For example, 7 gives a text
  // ending in 000000000007.
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zu", i % 1000000000000);
  return text;
}

// A take of `seconds` of a tone with some noise, 48 kHz 24 bit, as the booth records.
std::string take_wav(double seconds, std::size_t seed) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 48000));
  // Each seed starts another noise sequence, so takes of equal length differ in their bytes.
  std::uint32_t noise = 1 + static_cast<std::uint32_t>(seed);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
    noise = noise * 1664525u + 1013904223u;
    // The tone advances 0.05 radians a sample, about 382 Hz at 48 kHz. The top 24 bits of the
    // noise, divided by 2^24, fall in 0 to 1; centred and scaled they add at most 0.005 either way
    // to the 0.3 peak.
    samples[i] = 0.3F * std::sin(static_cast<float>(i) * 0.05F) + 0.01F * (static_cast<float>(noise >> 8) / 16777216.0F - 0.5F);
  }
  return encode_wav24(samples, 48000);
}

// A project "p" of the library with lines L0 … L<lines - 1> of role R.
fs::path make_project(const fs::path& library, std::size_t lines) {
  const fs::path project = library / "p";
  fs::create_directories(project);
  write_text(project / "project.json", R"({"id": "p", "title": "P", "short": null, "kind": "film", "created": "x",
    "source": null, "origin": null, "uid": ")" + std::string(kUid) + "\"}");
  Json script_lines = Json::array();
  for (std::size_t i = 0; i < lines; ++i) {
    script_lines.push_back({{"id", "L" + std::to_string(i)}, {"roleId", "R"}, {"text", "Line " + std::to_string(i)}});
  }
  write_text(project / "script.json",
             Json{{"title", "P"}, {"roles", Json::array({{{"id", "R"}, {"name", "R"}}})}, {"lines", script_lines}}.dump());
  return project;
}

// Puts the project back to having no takes, so that each timed import starts from the same state.
// The script and project.json stay, as the import does not begin without lines to assign takes to.
void reset_project(const fs::path& project) {
  fs::remove_all(project / "takes");
  write_text(project / "session.json", R"({"lines": {}, "takes": {}})");
}

// A takes package of the project with `count` takes of 10 s, stored as the return stores them.
void make_package(const fs::path& target, const fs::path& sources, std::size_t count) {
  fs::create_directories(sources);
  Json lines = Json::array();
  Json takes = Json::array();
  auto writer = create_package(target);
  if (!writer) std::exit(1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = "L" + std::to_string(i);
    lines.push_back({{"id", line}, {"role", "R"}});
    // The file name here has to match the member added below under "takes/", and the position in
    // this array is the index that the picks in ours() use: entry 3 is L3-t1.wav.
    takes.push_back({{"file", line + "-t1.wav"}, {"chosen", false}, {"meta", {{"capture", capture_of(i)}}}});
  }
  const Json manifest = {{"format", 1}, {"kind", "takes"}, {"created", "2025-03-01T14:22:33Z"},
                         {"source", {{"project", "p"}, {"uid", kUid}, {"title", "P"}}},
                         {"roles", Json::array({{{"id", "R"}, {"name", "R"}}})}, {"lines", lines},
                         {"picture", false}, {"bed", false}, {"author", "Booth"}, {"takes", takes},
                         {"all", true}, {"roomTone", false}};
  // The manifest goes in ahead of the audio it lists.
  if (!add_json_member(*writer, "exchange.json", manifest)) std::exit(1);
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path source = sources / ("L" + std::to_string(i) + "-t1.wav");
    write_text(source, take_wav(10, i));
    if (!add_file_member(*writer, "takes/L" + std::to_string(i) + "-t1.wav", source)) std::exit(1);
  }
  // The source files must stay in place until this returns; main deletes them only afterwards.
  if (!finish_package(*writer)) std::exit(1);
}

// Times import_takes alone: the reset, the stat and the picks are done before the clock starts.
// The project needs at least `count` lines, because take i is assigned to line Li.
double ours(Studio& studio, const fs::path& project, const fs::path& package, std::size_t count) {
  reset_project(project);
  struct stat status {};
  if (::stat(package.c_str(), &status) != 0) std::exit(1);
  // Identifies the package by device, inode, size and modification time as they are at this
  // moment, along with its path.
  const PackageSource source{package, status.st_dev, status.st_ino, static_cast<std::uint64_t>(status.st_size),
                             status.st_mtim};
  ImportOptions options;
  for (std::size_t i = 0; i < count; ++i) options.picks.push_back(Pick{i, "L" + std::to_string(i)});
  const auto start = std::chrono::steady_clock::now();
  auto report = import_takes(studio, "p", source, options);
  const double took = seconds_since(start);
  // A report that added fewer takes than asked ends the run, so a partial import can't pass for a
  // fast one.
  if (!report || (*report)["added"].size() != count) {
    std::fprintf(stderr, "import failed: %s\n", report ? (*report).dump().c_str() : error_text(report.error()).c_str());
    std::exit(1);
  }
  return took;
}

double unzip_tool(const fs::path& package, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string command = "unzip -q -o '" + package.string() + "' 'takes/*' -d '" + out.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::exit(1);
  for (const auto& entry : fs::directory_iterator(out / "takes")) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    // A read-only descriptor is enough for fsync on Linux. The flushes fall inside the measured
    // time, as does starting the shell and unzip.
    if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
    ::close(fd);
  }
  return seconds_since(start);
}

// 4000 staged takes of 0.1 s committed into a project whose takes folder and session hold
// 16000 takes (four of each of 4000 lines).
double commit_into_many(const fs::path& library) {
  const fs::path project = make_project(library, 4000);
  const fs::path takes = project / "takes";
  fs::create_directories(takes / "trash");
  Json table = Json::object();
  for (std::size_t i = 0; i < 16000; ++i) {
    // The remainder picks the line and the quotient the take number: i = 4001 gives L1-t2.wav, and
    // i = 15999 gives L3999-t4.wav.
    const std::string name = "L" + std::to_string(i % 4000) + "-t" + std::to_string(i / 4000 + 1) + ".wav";
    write_text(takes / name, "");
    // Offsetting by 100000 keeps these captures (100000 to 115999) apart from those of the staged
    // takes (0 to 3999), so no new take shares a capture with an existing one.
    table[name] = {{"rate", 48000}, {"created", "2025-03-01T14:22:33Z"}, {"capture", capture_of(100000 + i)},
                   {"digest", std::string(40, 'a')}, {"rating", 3}, {"note", "kept"}};
  }
  write_text(project / "session.json", Json{{"lines", Json::object()}, {"takes", table}}.dump(2));
  const std::string bytes = take_wav(0.1, 0);
  std::vector<StagedTake> staged;
  for (std::size_t i = 0; i < 4000; ++i) {
    TakeMeta meta;
    meta.capture = capture_of(i);
    // Staging writes into the project's own takes folder and happens before the clock starts, so
    // its cost is left out.
    auto take = stage_take(takes, "L" + std::to_string(i), meta, bytes, false);
    if (!take) std::exit(1);
    staged.push_back(std::move(*take));
  }
  const auto start = std::chrono::steady_clock::now();
  // The staged takes are handed over by move; `staged` is not used again.
  auto outcome = commit_staged_takes(project, std::move(staged));
  const double took = seconds_since(start);
  if (!outcome || outcome->added.size() != 4000) std::exit(1);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: takes_import_bench WORK_FOLDER TAKES\n");
    return 2;
  }
  const fs::path work = argv[1];
  const std::size_t count = std::stoul(argv[2]);
  const fs::path library = work / "library";
  // One line per take, so every pick finds its line.
  const fs::path project = make_project(library, count);
  const fs::path package = work / "takes.dubdesk";
  make_package(package, work / "sources", count);
  fs::remove_all(work / "sources");
  Studio studio(work / "settings.json", work, Result<fs::path>(work / "ffmpeg"), library);
  // Larger than any real run, so the first round replaces it. Keeping the minimum drops rounds
  // slowed by other work on the machine.
  double best_ours = 1e9;
  double best_unzip = 1e9;
  for (int round = 0; round < 3; ++round) {
    best_ours = std::min(best_ours, ours(studio, project, package, count));
    best_unzip = std::min(best_unzip, unzip_tool(package, work / "unzipped"));
  }
  // Clears the first comparison's output before the commit is measured in a library of its own.
  fs::remove_all(library);
  fs::remove_all(work / "unzipped");
  const double commit = commit_into_many(work / "many");
  std::printf("%.3f %.3f %.3f\n", best_ours, best_unzip, commit);
  return 0;
}
