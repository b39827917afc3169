// Exports killed (SIGKILL, with the tool they run) at several points, in a forked process as a
// crash would end them: the temporaries they leave carry a dead owner, and the next run of the
// command, the project's open and the studio's start each leave none of them anywhere the
// studio writes, while a live run's temporaries stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/job/job_kinds.hpp"
#include "core/temp_names.hpp"
#include "export/commands.hpp"
#include "export/plan_fixture.hpp"
#include "export/tool_stand_in.hpp"
#include "library/killed_runs.hpp"
#include "library/studio.hpp"
#include "session/commands.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

constexpr const char* kMix =
    R"({"v":1,"layout":"stereo","bed":{"kind":"original","db":0.0,"mute":false,)"
    R"("duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
    R"("roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})";

// Every temporary name (of any owner) under the folders, recursively.
std::vector<std::string> temporaries(const std::vector<fs::path>& folders) {
  std::vector<std::string> found;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().find(".tmp-") != std::string::npos) found.push_back(it->path().string());
    }
  }
  return found;
}

class KilledExport : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_plan_project(dir_, folder_);
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    dir_.write(folder_ / "mix.json", kMix);
    fs::create_directories(out_);
  }

  // The studio's commands over the stand-in tool, as a process of the studio has them.
  void install(testing::InvokeHarness& harness, CommandTable& table) const {
    harness.state().manage(std::make_shared<Studio>(dir_ / "settings.json", dir_.path(),
                                                    Result<fs::path>(stand_in_.tool()), dir_ / "library"));
    harness.state().manage(std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    harness.state().manage(std::make_shared<JobKinds>());
    install_export(table);
    install_session(table);
  }

  // Runs `call` in a forked process of its own group, which is killed with the tools it
  // started once the tool's run that `held` names has begun.
  void kill_during(const std::string& held, const std::function<void(testing::InvokeHarness&)>& call, int nth = 1) {
    stand_in_.clear_rules();
    stand_in_.hold(held, nth);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      CommandTable table;
      testing::InvokeHarness harness(&table);
      install(harness, table);
      call(harness);
      ::_exit(0);
    }
    ::setpgid(pid, pid);
    const bool started = stand_in_.wait_started(0);
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(started) << held << ": the held run never came";
    stand_in_.clear_rules();
  }

  Json export_mix(testing::InvokeHarness& harness) const {
    harness.dialogs.answer(out_ / "film.mp3");
    return testing::reply_json(harness.invoke(
        "export_mix", Json{{"id", "film"}, {"opts", {{"profile", "stream"}, {"format", "mp3"}}}, {"title", "Mix"}}));
  }
  Json export_premaster(testing::InvokeHarness& harness) const {
    harness.dialogs.answer(out_);
    return testing::reply_json(harness.invoke("export_premaster", Json{{"id", "film"}, {"title", "Premaster"}}));
  }

  std::vector<fs::path> written() const { return {dir_ / "library", out_}; }

  testing::TempFolder dir_;
  fs::path folder_ = dir_ / "library/film";
  fs::path out_ = dir_ / "out";
  testing::ToolStandIn stand_in_{dir_ / "bin", MediaShelf::get().tool};
};

// Killed while the mix's bed decodes, while the limiter runs, as the encode starts and while
// the encoded file is measured: the work folder (and at the last the hidden part file) stays
// behind, named for a dead owner; each next export removes what the one before it left, the
// last one that runs to its end too.
TEST_F(KilledExport, TheNextExportRemovesWhatKilledOnesLeft) {
  std::vector<std::string> earlier;
  const std::pair<std::string, int> points[] = {{"pipe:1", 1}, {"alimiter", 1}, {"libmp3lame", 1}, {".part.mp3", 2}};
  for (const auto& [held, nth] : points) {
    kill_during(held, [this](testing::InvokeHarness& harness) { export_mix(harness); }, nth);
    const std::vector<std::string> left = temporaries(written());
    EXPECT_FALSE(left.empty()) << held << ": the killed run left no temporaries to find";
    for (const std::string& path : left) {
      EXPECT_TRUE(dead_temp_name(fs::path(path).filename().string())) << path;
      EXPECT_EQ(std::count(earlier.begin(), earlier.end(), path), 0) << held << ": an earlier run's is still there: " << path;
    }
    earlier.insert(earlier.end(), left.begin(), left.end());
  }
  EXPECT_FALSE(temporaries({out_}).empty()) << "the encode's part file was not left";

  CommandTable table;
  testing::InvokeHarness harness(&table);
  install(harness, table);
  const Json again = export_mix(harness);
  ASSERT_TRUE(again.contains("ok")) << compact(again);
  EXPECT_EQ(temporaries(written()), std::vector<std::string>{});
  EXPECT_EQ(testing::folder_names(out_), std::set<std::string>{"film.mp3"});
}

// A premaster killed while its staging folder fills, and a mix export killed while it
// encodes: the project's open clears the project, the studio's start the folders outside it.
TEST_F(KilledExport, TheOpenAndTheStartRemoveWhatKilledOnesLeft) {
  kill_during("libmp3lame", [this](testing::InvokeHarness& harness) { export_mix(harness); });
  kill_during("pipe:1", [this](testing::InvokeHarness& harness) { export_premaster(harness); });
  ASSERT_FALSE(temporaries({folder_}).empty());
  ASSERT_FALSE(temporaries({out_}).empty());
  // A live run's temporaries stay through both.
  const fs::path live = out_ / temp_name("film-stems.export");
  fs::create_directories(live);

  CommandTable table;
  testing::InvokeHarness harness(&table);
  install(harness, table);
  const Json opened = testing::reply_json(harness.invoke("open_project", Json{{"id", "film"}}));
  ASSERT_TRUE(opened.contains("ok")) << compact(opened);
  EXPECT_EQ(temporaries({folder_}), std::vector<std::string>{});
  ASSERT_FALSE(temporaries({out_}).empty());

  sweep_killed_runs(*harness.state().get<Studio>());
  EXPECT_EQ(temporaries(written()), std::vector<std::string>{live.string()});
}

}  // namespace
}  // namespace dubdesk
