// The command-line harness, run as its own process the way scripts and later tests use it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Starts the dubdesk-invoke binary through the shell and checks what it prints, how it exits and
// what it leaves on disk. `tool()` locates the binary, `quoted()` builds its arguments, and
// `run()` waits for the process and hands back its output with its exit status. Each test works in
// a temporary folder of its own and passes the tool a data folder inside it. The tests rest on one
// split: a command that answers `err` still exits with 0, refused arguments or scripts exit with
// 2, and a failed setup exits with 1. The last test opens its pipes itself, because `run()` would
// let one process end before the next began.
fs::path tool() {
  if (const char* dir = std::getenv("DUBDESK_BIN_DIR")) return fs::path(dir) / "dubdesk-invoke";
  // This link names the running test binary, so without the variable the tool must lie in the same
  // folder as the tests.
  return fs::read_symlink("/proc/self/exe").parent_path() / "dubdesk-invoke";
}

// A status of -1 means there is no exit code to report: the pipe could not be opened, or the
// process did not exit normally.
struct ToolRun {
  std::string out;
  int status = -1;
};

// Runs the shell command line; standard error is discarded.
ToolRun run(const std::string& command) {
  ToolRun result;
  // The redirection is appended to the end of the text, so `command` has to be one simple command.
  // In a list or pipeline it would silence the last part alone.
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  // The output has been read to its end by now. Closing earlier could break the pipe under a tool
  // that is still writing. `pclose` also waits for the process, so files it wrote can be checked
  // once `run()` returns.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes keep the shell from splitting or expanding the path, which must therefore contain
// no single quote itself.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(InvokeTool, RunsAScriptLineByLine) {
  testing::TempFolder folder;
  folder.write(folder / "script.txt",
               "import_cancel\n"
               "--label booth booth_send {\"msg\":{\"kind\":\"ping\",\"t0\":7}}\n"
               "& telemetry_consent {\"errors\":false,\"usage\":true}\n"
               "delete_project {}\n"
               "take_start {\"capture\":\"0f8fad5b-d9cb-469f-a165-70867728950e\"}\n"
               "# a comment, then an empty line\n"
               "\n"
               "sleep 1\n"
               "Fonts\n"
               "& booth_send {\"msg\":{\"kind\":\"hello\"}}\n");
  const ToolRun result = run(quoted(tool()) + " --events --data " + quoted(folder / "data") +
                         " --script " + quoted(folder / "script.txt"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "{\"line\":1,\"ok\":null}\n"
            "{\"event\":\"booth:ping\",\"to\":\"main\",\"payload\":{\"t0\":7.0}}\n"
            "{\"line\":2,\"ok\":null}\n"
            "{\"line\":3,\"ok\":{\"enabled\":true,\"asked\":true,\"errors\":false,\"usage\":true}}\n"
            "{\"line\":4,\"err\":\"invalid args `id` for command `delete_project`: command "
            "delete_project missing required key id\"}\n"
            "{\"line\":5,\"err\":\"Command take_start not allowed by ACL\"}\n"
            "{\"line\":9,\"err\":\"Command Fonts not found\"}\n"
            "{\"line\":10,\"err\":\"Command booth_send not allowed by ACL\"}\n");
  // The consent went to the data folder given.
  auto saved = read_json_file(folder / "data" / "telemetry.json");
  // Both layers have to hold a value before the double dereference below, so the test stops here
  // if either is empty.
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((**saved)["usage"], true);
}

// The library's commands through the dispatcher, as the page drives them, on real folders.
TEST(InvokeTool, ALibraryJourney) {
  testing::TempFolder folder;
  const fs::path library = folder / "library";
  folder.write(library / "film" / "project.json",
               R"({"id":"film","title":"Film","kind":"video","created":"2025-03-01T14:22:33Z"})");
  folder.write(folder / "script.txt",
               "pick_library {\"title\":\"Library\"}\n"
               "rename_project {\"id\":\"film\",\"title\":\"Shadows\"}\n"
               "save_edit {\"id\":\"film\",\"rev\":0}\n"
               "save_edit {\"id\":\"film\",\"rev\":0}\n"
               "delete_project {\"id\":\"film\"}\n"
               "delete_project {\"id\":\"film\"}\n");
  // `--dialog` supplies the folder that `pick_library` takes up. The later lines depend on it,
  // since they find `film` inside that library.
  const ToolRun result = run(quoted(tool()) + " --data " + quoted(folder / "data") +
                             " --dialog " + quoted(library) + " --script " +
                             quoted(folder / "script.txt"));
  EXPECT_EQ(result.status, 0);
  // The first save sends revision 0 and gets 1 back. The second still sends 0 and is stale, and it
  // must not raise the revision, which is why the trashed edit is expected at 1. Deleting works
  // once, after which the project is missing.
  EXPECT_EQ(result.out,
            "{\"line\":1,\"ok\":true}\n"
            "{\"line\":2,\"ok\":null}\n"
            "{\"line\":3,\"ok\":1}\n"
            "{\"line\":4,\"err\":{\"code\":\"project.stale\"}}\n"
            "{\"line\":5,\"ok\":null}\n"
            "{\"line\":6,\"err\":{\"code\":\"project.missing\"}}\n");
  // The project went to the trash whole, renamed and saved once.
  std::vector<fs::path> trashed;
  // The name of the trashed folder is not assumed. It is taken from the listing, and the count is
  // asserted before the first element is used.
  for (const auto& entry : fs::directory_iterator(library / ".trash")) trashed.push_back(entry);
  ASSERT_EQ(trashed.size(), 1u);
  auto project = read_json_file(trashed[0] / "project.json");
  ASSERT_TRUE(project && *project);
  EXPECT_EQ((**project)["title"], "Shadows");
  auto edit = read_json_file(trashed[0] / "edit.json");
  ASSERT_TRUE(edit && *edit);
  EXPECT_EQ((**edit)["rev"], 1);
}

TEST(InvokeTool, OneCommandPerRun) {
  testing::TempFolder folder;
  folder.write(folder / "take.wav", "RIFF");
  // The spaces at both ends let the cases append their arguments directly. Used alone, this text
  // gives a run with no command, which is expected to fail with 2.
  const std::string data = " --data " + quoted(folder / "data") + " ";
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  // Refusals by the command itself print an `err` answer and exit with 0, while arguments the tool
  // cannot accept print nothing and exit with 2. The header `X-Project` passes whatever its case,
  // but plain `project` is refused. `%7B%7D` is the percent-encoded form of `{}`.
  const Case cases[] = {
      {data + "update_state", 0, "{\"ok\":{\"feed\":true,\"found\":null}}\n"},
      {data + "--label booth take_start '{}'", 0,
       "{\"err\":\"Command take_start not allowed by ACL\"}\n"},
      // Both headers arrive: the metadata reads and the project is found, so the title is
      // the first one missing.
      {data + "--body " + quoted(folder / "take.wav") +
           " --header X-Meta=%7B%7D --header X-Project=demo spool_take",
       0, "{\"err\":{\"code\":\"request.invalid\",\"params\":{\"detail\":\"no header "
          "x-title\"}}}\n"},
      {data + "take_start '{not json'", 2, ""},
      {data + "--header project=demo spool_take", 2, ""},
      {data + "--bogus fonts", 2, ""},
      {data, 2, ""},
      // Without a data folder given and none to be found, setup fails.
      {"fonts", 1,
       "{\"setup\":{\"code\":\"internal\",\"params\":{\"detail\":\"no data folder: neither "
       "XDG_DATA_HOME nor HOME is set\"}}}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Both variables are removed for the child process alone. Otherwise the last case would find a
    // data folder through the environment of whoever runs the tests, and its setup would succeed.
    const ToolRun result = run("env -u HOME -u XDG_DATA_HOME " + quoted(tool()) + " " + c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(InvokeTool, WritesARawReplyToTheFileGiven) {
  testing::TempFolder folder;
  const fs::path library = folder / "library";
  folder.write(library / "film" / "project.json",
               R"({"id":"film","title":"Film","kind":"video","created":"2025-03-01T14:22:33Z"})");
  // Writing the settings beforehand gives the tool its library at setup, so no `pick_library` run
  // is needed.
  folder.write(folder / "data" / "settings.json", Json{{"library", library.string()}}.dump());
  // A second of a tone at half scale, as the peaks of the film's sound.
  ASSERT_EQ(run("ffmpeg -nostdin -loglevel error -f lavfi -i color=s=32x32:r=5:d=1 -f lavfi -i "
                "'aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=1' -c:v libx264 -c:a alac -t 1 " +
                quoted(library / "film" / "picture.mp4"))
                .status,
            0);
  // Unlike in the test above, this prefix includes the tool itself, so the commands below append
  // just their options and the command name.
  const std::string data = quoted(tool()) + " --data " + quoted(folder / "data") + " ";
  const fs::path out = folder / "peaks.f32";
  const ToolRun peaks = run(data + "--raw-out " + quoted(out) + " bed_peaks '{\"id\":\"film\"}'");
  EXPECT_EQ(peaks.status, 0);
  auto reply = json_parse(peaks.out);
  ASSERT_TRUE(reply) << peaks.out;
  const auto bytes = read_file_bytes(out);
  ASSERT_TRUE(bytes && *bytes);
  // With `--raw-out` the bytes go to the file and the printed answer describes them, so the size
  // it states must equal the length of the file.
  EXPECT_EQ((*reply)["raw"]["size"], (*bytes)->size());
  ASSERT_GT((*bytes)->size(), 700u);
  float middle = 0;
  // Halving the size may land inside a float, so the offset is rounded down to a multiple of 4: a
  // size of 804 gives 402, then 100, then 400. `memcpy` reads the value without needing the buffer
  // to be aligned for a float.
  std::memcpy(&middle, (*bytes)->data() + (*bytes)->size() / 2 / 4 * 4, 4);
  // The tone has amplitude 0.5, and values from 0.49 to 0.505 are accepted.
  EXPECT_NEAR(middle, 0.4975, 0.0075);

  // A reply that is not raw leaves the file alone; a script cannot name one file.
  folder.write(out, "kept");
  EXPECT_EQ(run(data + "--raw-out " + quoted(out) + " bed_peaks '{\"id\":\"none\"}'").out,
            "{\"err\":{\"code\":\"project.missing\"}}\n");
  EXPECT_EQ(read_file_bytes(out).value(), "kept");
  folder.write(folder / "script.txt", "update_state\n");
  EXPECT_EQ(run(data + "--raw-out " + quoted(out) + " --script " + quoted(folder / "script.txt")).status, 2);
}

TEST(InvokeTool, ACatalogueFileReplacesTheModelTable) {
  testing::TempFolder folder;
  // A SHA-256 digest is 64 hexadecimal digits long, so this one has the right form without
  // belonging to real content.
  const std::string digest(64, 'a');
  folder.write(folder / "catalogue.json",
               "{\"packs\": ["
               "{\"id\": \"small\", \"licence\": \"MIT\", \"files\": ["
               "{\"name\": \"a.bin\", \"url\": \"https://127.0.0.1/a\", \"sha256\": \"" +
                   digest + "\", \"size\": 5}]},"
               "{\"id\": \"both\", \"licence\": \"CC0\", \"files\": ["
               "{\"name\": \"a.bin\", \"url\": \"https://127.0.0.1/a\", \"sha256\": \"" +
                   digest + "\", \"size\": 5},"
               "{\"name\": \"b.bin\", \"url\": \"https://127.0.0.1/b\", \"sha256\": \"" +
                   digest + "\", \"size\": 3}]}]}");
  const std::string command = quoted(tool()) + " --data " + quoted(folder / "data") +
                              " --catalogue " + quoted(folder / "catalogue.json") + " auto_models";
  const std::string models = (folder / "data" / "models").string();
  ToolRun result = run(command);
  EXPECT_EQ(result.status, 0);
  // No model file exists yet, so `missing` equals `size` in both packs. The second pack adds up
  // its two files, 5 + 3 = 8.
  EXPECT_EQ(result.out, "{\"ok\":{\"dir\":\"" + models +
                            "\",\"custom\":false,\"problem\":null,\"packs\":["
                            "{\"id\":\"small\",\"licence\":\"MIT\",\"size\":5,\"missing\":5},"
                            "{\"id\":\"both\",\"licence\":\"CC0\",\"size\":8,\"missing\":8}]}}\n");
  // The content has the 5 bytes the catalogue states but not its digest, and the file still counts
  // as present below.
  folder.write(folder / "data" / "models" / "a.bin", "12345");
  result = run(command);
  EXPECT_NE(result.out.find("\"id\":\"small\",\"licence\":\"MIT\",\"size\":5,\"missing\":0}"),
            std::string::npos)
      << result.out;
  // `a.bin` belongs to both packs, so one file on disk lowers both counts: 5 - 5 = 0 for the first
  // and 8 - 5 = 3 for the second.
  EXPECT_NE(result.out.find("\"size\":8,\"missing\":3}"), std::string::npos) << result.out;

  // A file that differs between its packs is no table.
  folder.write(folder / "bad.json",
               "{\"packs\": [{\"id\": \"x\", \"licence\": \"\", \"files\": ["
               "{\"name\": \"a.bin\", \"url\": \"https://h/a\", \"sha256\": \"\", \"size\": 1},"
               "{\"name\": \"a.bin\", \"url\": \"https://h/a\", \"sha256\": \"\", \"size\": 2}]}]}");
  // The two entries for `a.bin` disagree on the size, 1 against 2, so the catalogue is refused
  // before `auto_models` can answer.
  result = run(quoted(tool()) + " --data " + quoted(folder / "data") + " --catalogue " +
               quoted(folder / "bad.json") + " auto_models");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
}

TEST(InvokeTool, ABadScriptLineStopsBeforeAnythingRuns) {
  // A key given twice is refused as the shell refuses it, not read as the later value.
  for (const char* bad : {"sleep soon", "drop_plan {\"token\":1,\"token\":2}"}) {
    testing::TempFolder folder;
    // The valid consent line comes first on purpose. If lines ran as they were read, it would
    // print an answer and set `asked` before the bad line was met.
    folder.write(folder / "script.txt",
                 std::string("telemetry_consent {\"errors\":true,\"usage\":true}\n") + bad + "\n");
    const ToolRun result = run(quoted(tool()) + " --data " + quoted(folder / "data") + " --script " +
                           quoted(folder / "script.txt"));
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_EQ(result.out, "") << bad;
    // Setup wrote the telemetry state; the consent line never ran.
    auto state = read_json_file(folder / "data" / "telemetry.json");
    ASSERT_TRUE(state && *state);
    EXPECT_EQ((**state)["asked"], false) << bad;
  }
}

// Returns once the process has closed its output. The pipe stays open, so the caller still has to
// `pclose` it to get the status.
std::string read_all(FILE* pipe) {
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  return out;
}

// Takes stored into one project by many processes at once, as a second copy of the program
// or a worker would store them. Every answer "ok" names a take file that exists and is
// listed once in session.json; the takes folder holds nothing else (a refused store leaves
// no file behind).
TEST(InvokeTool, TakesStoredByManyProcessesAtOnceAreAllListed) {
  constexpr int kProcesses = 16;
  testing::TempFolder folder;
  const fs::path library = folder / "library";
  const fs::path project = library / "film";
  folder.write(project / "project.json",
               R"({"id":"film","title":"Film","kind":"video","created":"2025-03-01T14:22:33Z"})");
  folder.write(project / "script.json", R"({"lines":[{"id":"L1","text":"Hello"}]})");
  const std::string data = " --data " + quoted(folder / "data") + " ";
  {
    // This run ends before any take is stored, so the parallel processes below all start with the
    // library already chosen.
    FILE* pick = ::popen((quoted(tool()) + data + "--dialog " + quoted(library) +
                          " pick_library '{\"title\":\"Library\"}' 2>/dev/null")
                             .c_str(),
                         "r");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(read_all(pick), "{\"ok\":true}\n");
    ASSERT_EQ(::pclose(pick), 0);
  }

  // Each process its own capture and its own samples, so no store is a repeat of another.
  std::vector<FILE*> runs;
  for (int i = 0; i < kProcesses; ++i) {
    // The level runs from 0.01 for the first process to 0.16 for the last, so no two files hold
    // the same samples.
    std::vector<float> samples(4800, 0.01F * static_cast<float>(i + 1));
    const fs::path wav = folder / ("take-" + std::to_string(i) + ".wav");
    folder.write(wav, encode_wav24(samples, 48000));
    // An identifier takes 36 characters and the terminating null: 24 from the fixed prefix and 12
    // from the padded number. Process 7 ends in `000000000007`.
    char capture[37];
    std::snprintf(capture, sizeof capture, "0f3c2a9e-1111-4222-8333-%012d", i);
    const std::string command = quoted(tool()) + data + "--body " + quoted(wav) +
                                " --header x-project=film --header x-line=L1 --header x-capture=" +
                                capture + " --header x-meta=%7B%7D save_take 2>/dev/null";
    // `popen` returns without waiting, which lets the processes overlap. Their output is collected
    // in a second loop for the same reason.
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    runs.push_back(run);
  }
  std::vector<std::string> saved;
  for (FILE* run : runs) {
    const std::string out = read_all(run);
    EXPECT_EQ(::pclose(run), 0) << out;
    auto reply = json_parse(out);
    ASSERT_TRUE(reply) << out;
    // A store may be refused when the processes compete, so an `err` answer is skipped here. The
    // check below still requires at least one success.
    if (reply->contains("ok")) saved.push_back((*reply)["ok"]["file"].get<std::string>());
  }

  EXPECT_FALSE(saved.empty());
  auto session = read_json_file(project / "session.json");
  ASSERT_TRUE(session && *session);
  std::map<std::string, int> listed;
  for (const auto& [name, entry] : (**session)["takes"].items()) ++listed[name];
  for (const auto& file : saved) {
    EXPECT_TRUE(fs::is_regular_file(project / "takes" / file)) << file;
    // Looking up an absent name inserts it with a count of 0, so an unlisted take fails here.
    EXPECT_EQ(listed[file], 1) << file;
  }
  std::set<std::string> answered(saved.begin(), saved.end());
  // A set drops duplicates, so equal sizes prove that no two processes were given the same file
  // name.
  EXPECT_EQ(answered.size(), saved.size());
  std::set<std::string> stored;
  for (const auto& entry : fs::directory_iterator(project / "takes")) {
    stored.insert(entry.path().filename().string());
  }
  EXPECT_EQ(stored, answered);
  // Each answered file was found in the list above, so equal counts mean that the session lists no
  // further takes.
  EXPECT_EQ(listed.size(), answered.size());
}

}  // namespace
}  // namespace dubdesk
