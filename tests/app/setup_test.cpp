// The start-up step: folders, settings, the tool's path and the managed state.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "app/app_folders.hpp"
#include "app/setup.hpp"
#include "audio/capture.hpp"
#include "audio/output.hpp"
#include "audio/stream_clocks.hpp"
#include "auto/auto_state.hpp"
#include "core/diagnostics.hpp"
#include "core/job/job_kinds.hpp"
#include "exchange/exchanges.hpp"
#include "export/plans.hpp"
#include "fonts/store.hpp"
#include "import/picked_video.hpp"
#include "journal/journal.hpp"
#include "library/library_choice.hpp"
#include "library/recovery_guard.hpp"
#include "library/studio.hpp"
#include "script/last_script.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"
#include "takes/spool.hpp"
#include "telemetry/telemetry.hpp"
#include "telemetry/worker.hpp"
#include "update/updates.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Runs `setup_app` on a temporary data folder and inspects the managed states it registers, the
// paths they hold and the errors it reports. The fixture supplies the data folder, the program
// path and a harness, and `run()` joins them into one setup. Tests that go through several
// configurations build a new harness for each case, because a repeated setup on one harness keeps
// the objects of the first. The `DataFolder` tests cover the choice made when no folder is given,
// and change the process environment through `EnvVar`.
class Setup : public ::testing::Test {
 protected:
  // The search path is empty by default, so an ffmpeg installed on the machine running the tests
  // cannot affect the result.
  Status run(std::string search_path = "") {
    SetupOptions options;
    options.data_folder = data;
    options.executable = program;
    options.search_path = std::move(search_path);
    return setup_app(harness.app(), options);
  }

  // Writing the script does not make it executable, so the mode is set afterwards.
  void executable_file(const fs::path& path) {
    folder.write(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
  }

  // Members are built in the order declared, and the two paths below are derived from this folder,
  // so it has to stay first. The harness comes last and is therefore destroyed before the folder.
  testing::TempFolder folder;
  fs::path data = folder / "data";
  // These tests create no file at this path. What counts is its parent, which becomes the tool
  // folder and the first place searched for ffmpeg.
  fs::path program = folder / "bin" / "dubdesk";
  testing::InvokeHarness harness;
};

TEST_F(Setup, RegistersEveryStateInItsOrder) {
  ASSERT_TRUE(run());
  // The order is part of what is checked: at exit the managed states stop in the reverse of the
  // order in which they were registered, so moving an entry changes what is still alive when
  // another stops.
  const std::vector<std::type_index> expected = {
      typeid(Studio),      typeid(Journal), typeid(Spool),   typeid(RecoveryGuard), typeid(Updates),
      typeid(TelemetryWorker), typeid(Telemetry),   typeid(Plans),   typeid(Exchanges), typeid(PickedVideo),
      typeid(JobKinds),    typeid(LastScript), typeid(Capture),     typeid(Output),  typeid(StreamClocks),
      typeid(AudioSystem), typeid(Store),       typeid(Auto)};
  EXPECT_EQ(harness.state().types(), expected);

  auto studio = harness.state().get<Studio>();
  EXPECT_EQ(studio->settings_file, data / "settings.json");
  EXPECT_EQ(studio->tool_folder, folder / "bin");
  EXPECT_TRUE(studio->busy.read().value()->empty());
  EXPECT_EQ(harness.state().get<Journal>()->root_folder, data / "recovery" / "journal");
  EXPECT_EQ(harness.state().get<Spool>()->folder, data / "recovery" / "spool");
  EXPECT_EQ(harness.state().get<Store>()->folder, data / "fonts");
  EXPECT_FALSE(harness.state().get<Updates>()->held.read().value()->found);
  EXPECT_TRUE(harness.state().get<Telemetry>()->core);
  // Setup writes the telemetry state and nothing else.
  EXPECT_EQ(testing::folder_names(data), std::set<std::string>{"telemetry.json"});
}

TEST_F(Setup, ASecondSetupKeepsTheFirstObjects) {
  ASSERT_TRUE(run());
  auto first = harness.state().get<Studio>();
  ASSERT_TRUE(run());
  // The pointers are compared, not the contents: the second setup must leave the very same
  // `Studio` in place, along with the 18 types of the list above.
  EXPECT_EQ(harness.state().get<Studio>(), first);
  EXPECT_EQ(harness.state().types().size(), 18u);
}

TEST_F(Setup, DiagnosticsGoIntoTheSessionLogToo) {
  ASSERT_TRUE(run());
  auto core = harness.state().get<Telemetry>()->core;
  ASSERT_TRUE(core);
  diagnostics("dubdesk::shell")->error("the command handler failed on {}: {}", "fonts", "boom");
  {
    // The inner block releases this read access to the log before forwarding is switched off
    // below.
    auto log = core->session_log.read().value();
    ASSERT_EQ(log->size(), 2u);  // the start line, then this one
    EXPECT_TRUE(log->front().ends_with(" start 0.4.1 linux-x86_64")) << log->front();
    // The first nine characters are a prefix ahead of the logger's name and are left out of the
    // comparison.
    EXPECT_EQ(log->back().substr(9),
              "dubdesk::shell error: the command handler failed on fonts: boom");
  }
  // Forwarding is set through a free function and not through the harness, so it is ended here
  // explicitly.
  forward_diagnostics(nullptr);
}

// Texts that leave the machine are scrubbed of the library folder as it stands when they
// are scrubbed, with or without waiting for the studio's lock.
TEST_F(Setup, TelemetryRedactsTheLibraryFolderOfTheStudio) {
  ASSERT_TRUE(run());
  auto core = harness.state().get<Telemetry>()->core;
  ASSERT_TRUE(core);
  EXPECT_EQ(harness.state().get<Updates>()->folder, data / "updates");
  const auto library_values = [&](bool wait) {
    std::vector<std::string> values;
    const auto all = private_values(*core, wait);
    // A failure is returned as a value, so the comparisons below fail and show its text. An empty
    // list would pass for having no library.
    if (!all) return std::vector<std::string>{"error: " + error_text(all.error())};
    for (const auto& value : *all) {
      if (value.mark == "<library>") values.push_back(value.value);
    }
    return values;
  };
  EXPECT_TRUE(library_values(true).empty());
  auto studio = harness.state().get<Studio>();
  // The second library replaces the first. Expecting exactly one value shows that the former path
  // is no longer reported.
  for (const fs::path& library : {folder / "Acme Films", folder / "Other"}) {
    ASSERT_TRUE(set_library(*studio, library));
    for (const bool wait : {true, false}) {
      EXPECT_EQ(library_values(wait), std::vector<std::string>{library.string()}) << wait;
    }
  }
}

TEST_F(Setup, SettingsGiveTheLibraryAndTheModelsFolder) {
  struct Case {
    const char* settings;  // null: no settings.json
    std::optional<fs::path> library;
    std::optional<fs::path> models;  // none: the default models folder
  };
  // Unusable settings never make setup fail: a value of the wrong type, `null`, an array in place
  // of an object, broken JSON and an empty file all lead to the defaults. Relative paths are
  // treated differently by key: a relative `library` is kept as written, while a relative `models`
  // gives way to the default folder.
  const Case cases[] = {
      {nullptr, std::nullopt, std::nullopt},
      {R"({"library": 5})", std::nullopt, std::nullopt},
      {R"({"library": "films/library"})", fs::path("films/library"), std::nullopt},
      {R"({"library": "/srv/lib", "models": "/nowhere/models"})", fs::path("/srv/lib"),
       fs::path("/nowhere/models")},
      {R"({"models": "relative/models"})", std::nullopt, std::nullopt},
      {R"({"models": null, "library": null})", std::nullopt, std::nullopt},
      {R"(["library", "/srv/lib"])", std::nullopt, std::nullopt},
      {"not json at all", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no file");
    testing::InvokeHarness fresh;
    // Clears the settings and the telemetry state left by the case before, so that each case
    // starts without a data folder.
    fs::remove_all(data);
    if (c.settings) folder.write(data / "settings.json", c.settings);
    SetupOptions options;
    options.data_folder = data;
    options.executable = program;
    options.search_path = "";
    ASSERT_TRUE(setup_app(fresh.app(), options));
    EXPECT_EQ(*fresh.state().get<Studio>()->library.read().value(), c.library);
    auto automation = fresh.state().get<Auto>();
    EXPECT_EQ(automation->default_models_dir, data / "models");
    EXPECT_EQ(automation->settings_file, data / "settings.json");
    EXPECT_EQ(*automation->models_dir.read().value(), c.models.value_or(data / "models"));
  }
}

TEST_F(Setup, FfmpegBesideTheProgramElseOnThePath) {
  const fs::path beside = folder / "bin" / "ffmpeg";
  const fs::path on_path = folder / "tools" / "ffmpeg";
  // The error names the place beside the program, even in the cases where a search path was given
  // too.
  const Json missing = {{"code", "ffmpeg.missing"}, {"params", {{"path", beside.string()}}}};
  struct Case {
    const char* name;
    bool file_beside;
    bool folder_beside;
    bool file_on_path;
    int path_mode;
    std::string search_path;
    std::optional<fs::path> found;  // none: missing
  };
  const std::string tools = (folder / "tools").string();
  // The first case has both files and expects the one beside the program to win. In the second,
  // the search passes over a folder that does not exist and goes on to the next entry. A directory
  // named `ffmpeg`, a file with mode 0644 and a relative entry such as `tools` are no match.
  const Case cases[] = {
      {"beside", true, false, true, 0755, tools, beside},
      {"on the path", false, false, true, 0755, "/nonexistent:" + tools, on_path},
      {"a folder beside is no tool", false, true, false, 0755, tools, std::nullopt},
      {"not executable on the path", false, false, true, 0644, tools, std::nullopt},
      {"relative path entries are not searched", false, false, true, 0755, "tools", std::nullopt},
      {"nowhere", false, false, false, 0755, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "bin");
    fs::remove_all(folder / "tools");
    if (c.file_beside) executable_file(beside);
    if (c.folder_beside) fs::create_directories(beside / "inside");
    if (c.file_on_path) {
      // This sets mode 0755, so the mode of the case has to be applied after it.
      executable_file(on_path);
      ::chmod(on_path.c_str(), static_cast<mode_t>(c.path_mode));
    }
    testing::InvokeHarness fresh;
    SetupOptions options;
    options.data_folder = data;
    options.executable = program;
    options.search_path = c.search_path;
    ASSERT_TRUE(setup_app(fresh.app(), options));
    // The pointer returned by `get` is gone after this statement. The reference stays valid
    // because the managed state in `fresh` still holds the `Studio`.
    const auto& ffmpeg = fresh.state().get<Studio>()->ffmpeg;
    if (c.found) {
      ASSERT_TRUE(ffmpeg);
      EXPECT_EQ(*ffmpeg, *c.found);
    } else {
      ASSERT_FALSE(ffmpeg);
      EXPECT_EQ(serialize_app_error(ffmpeg.error()), missing);
    }
  }
}

// Restores one environment variable at the end of a test.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    // The value is copied into a string, since the pointer from `getenv` may not survive a later
    // change to the variable.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvVar() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Null removes the variable, while an empty string leaves it set but empty. The cases below need
  // both.
  void set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The name is not copied, so it has to outlive the object, as string literals do.
  const char* name_;
  // Empty when the variable was not set, in which case the destructor removes it again.
  std::optional<std::string> saved_;
};

TEST(DataFolder, FollowsTheXdgDataHomeElseTheHomeFolder) {
  EnvVar data_home("XDG_DATA_HOME");
  EnvVar home("HOME");
  struct Case {
    const char* data_home;
    const char* home;
    std::optional<fs::path> folder;  // none: a failure
  };
  // `XDG_DATA_HOME` counts when it is an absolute path. Relative, empty or unset, it gives way to
  // `.local/share` under `HOME`. An empty `HOME` is treated like an unset one, and then no folder
  // can be named.
  const Case cases[] = {
      {"/xdg/data", "/home/u", fs::path("/xdg/data/com.halvorne.dubdesk")},
      {"relative/data", "/home/u", fs::path("/home/u/.local/share/com.halvorne.dubdesk")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share/com.halvorne.dubdesk")},
      {"", "/home/u", fs::path("/home/u/.local/share/com.halvorne.dubdesk")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.data_home ? c.data_home : "unset") + " / " +
                 (c.home ? c.home : "unset"));
    data_home.set(c.data_home);
    home.set(c.home);
    auto folder = default_data_folder();
    if (c.folder) {
      ASSERT_TRUE(folder);
      EXPECT_EQ(*folder, *c.folder);
    } else {
      ASSERT_FALSE(folder);
      EXPECT_EQ(folder.error().code, ErrorCode::Internal);
    }
  }
}

TEST(DataFolder, ASetupWithoutOneFailsBeforeRegisteringAnything) {
  EnvVar data_home("XDG_DATA_HOME");
  EnvVar home("HOME");
  data_home.set(nullptr);
  home.set(nullptr);
  testing::InvokeHarness harness;
  // No options are passed, so the data folder has to come from the environment, where both sources
  // were just removed.
  EXPECT_FALSE(setup_app(harness.app()));
  EXPECT_TRUE(harness.state().types().empty());
}

}  // namespace
}  // namespace dubdesk
