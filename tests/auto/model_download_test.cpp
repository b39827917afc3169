// auto_download against a loopback HTTPS server: resumed, restarted, refused and cancelled
// transfers, and what each leaves in the models folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "auto/auto_jobs.hpp"
#include "model_rig.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::Rig;
using test::Serve;

Json pack_list(std::vector<std::string> ids) { return Json({{"packs", ids}}); }

// One transfer of "alpha" (150000 bytes, pack "one"), from the partial an earlier run left.
struct DownloadMode {
  std::string name;
  std::optional<std::string> partial;  // the partial's bytes before the run; none: no partial
  Serve serve;
  Json reply;
  std::vector<std::string> ranges;  // the "Range" of each request, "" for none
  bool in_place;                    // alpha verified in the folder afterwards
  std::optional<std::uint64_t> partial_after;  // the partial's length afterwards; none: gone
};

TEST(ModelDownload, ServerModes) {
  const std::string alpha = test::model_bytes("alpha", 150000);
  const std::string head = alpha.substr(0, 40000);
  const Json checksum = Json::parse(R"({"err": {"code": "models.checksum", "params": {"model": "alpha"}}})");
  const std::vector<DownloadMode> modes = {
      {"a fresh file", std::nullopt, Serve::Range, test::kOkNull, {""}, true, std::nullopt},
      {"a partial resumed with its range", head, Serve::Range, test::kOkNull, {"bytes=40000-"}, true, std::nullopt},
      {"an empty partial fetched whole", "", Serve::Range, test::kOkNull, {""}, true, std::nullopt},
      {"a partial longer than the file deleted and fetched whole", alpha + "xx", Serve::Range, test::kOkNull,
       {""}, true, std::nullopt},
      // Bytes that are not the file's: kept, they would spoil the digest.
      {"a range answered with 200 rewrites the partial", std::string(40000, 'z'), Serve::IgnoreRange,
       test::kOkNull, {"bytes=40000-"}, true, std::nullopt},
      {"a partial as long as the file asks for nothing", alpha, Serve::NotFound, test::kOkNull, {}, true,
       std::nullopt},
      {"a partial as long as the file with other bytes", std::string(150000, 'z'), Serve::Range,
       checksum, {}, false, std::nullopt},
      {"extra bytes", std::nullopt, Serve::Extra, Json::parse(R"({"err": {"code": "models.size"}})"),
       {""}, false, 150000},
      {"an early close", std::nullopt, Serve::EarlyClose, checksum, {""}, false, std::nullopt},
      {"404 keeps the partial", head, Serve::NotFound, {}, {"bytes=40000-"}, false, 40000},
      {"500 keeps the partial", head, Serve::Failing, {}, {"bytes=40000-"}, false, 40000},
  };
  for (const DownloadMode& mode : modes) {
    SCOPED_TRACE(mode.name);
    Rig rig;
    const fs::path partial = rig.default_dir() / "alpha.part";
    if (mode.partial) rig.put_bytes(rig.default_dir(), "alpha.part", *mode.partial);
    rig.server.serve("alpha", mode.serve);
    const Json reply = rig.invoke("auto_download", pack_list({"one"}));
    if (mode.reply.is_null()) {
      ASSERT_TRUE(reply.contains("err")) << reply;
      EXPECT_EQ(reply["err"]["code"], "models.download");
      EXPECT_FALSE(reply["err"]["params"]["detail"].get<std::string>().empty());
    } else {
      EXPECT_EQ(reply, mode.reply);
    }
    EXPECT_EQ(rig.server.ranges("alpha"), mode.ranges);
    EXPECT_EQ(fs::exists(rig.default_dir() / "alpha"), mode.in_place);
    if (mode.in_place) EXPECT_TRUE(test::holds(rig.default_dir() / "alpha", alpha));
    EXPECT_EQ(fs::exists(partial), mode.partial_after.has_value());
    if (mode.partial_after) {
      EXPECT_LE(test::length_of(partial), *mode.partial_after);
      // What is kept is the file's own beginning, so the next run can resume from it.
      EXPECT_TRUE(test::holds(partial, alpha.substr(0, test::length_of(partial))));
    }
    const auto events = rig.job_events();
    ASSERT_FALSE(events.empty());
    for (const auto& [stage, done] : events) {
      EXPECT_EQ(stage, "download");
      EXPECT_GE(done, 0.0);
      EXPECT_LE(done, 1.0);
    }
    if (mode.partial && mode.partial->size() == 40000 && mode.serve == Serve::Range) {
      EXPECT_DOUBLE_EQ(events.front().second, 40000.0 / 150000.0) << "the partial counts at once";
    }
    if (mode.in_place) EXPECT_EQ(events.back(), std::make_pair(std::string("download"), 1.0));
  }
}

TEST(ModelDownload, NothingToFetchSendsOneEventAndNoRequest) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "every file present" : "no packs");
    Rig rig;
    if (present) rig.put(rig.default_dir(), "alpha");
    EXPECT_EQ(rig.invoke("auto_download", pack_list(present ? std::vector<std::string>{"one", "one"}
                                                        : std::vector<std::string>{})),
              test::kOkNull);
    EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"download", 1.0}}));
    EXPECT_TRUE(rig.server.seen().empty());
  }
}

// Ids are resolved first: a wrong one stops nothing that runs and touches nothing.
TEST(ModelDownload, AnUnknownIdAfterGoodOnesBeginsNoJob) {
  Rig rig;
  const JobTicket running = begin_job(*rig.automation);
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"one", "two", "One"})),
            Json::parse(R"({"err": {"code": "request.invalid", "params": {"detail": "no model pack One"}}})"));
  EXPECT_FALSE(running.stale());
  EXPECT_TRUE(rig.job_events().empty());
  EXPECT_TRUE(rig.server.seen().empty());
  EXPECT_FALSE(fs::exists(rig.default_dir()));
}

// A file shared by two packs is fetched once, and the fraction runs over all three files.
TEST(ModelDownload, PacksSharingAFileFetchItOnce) {
  Rig rig;
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"pair", "two"})), test::kOkNull);
  for (const std::string name : {"alpha", "beta", "gamma"}) {
    EXPECT_TRUE(test::holds(rig.default_dir() / name, rig.bytes(name))) << name;
    EXPECT_EQ(rig.server.ranges(name).size(), 1u) << name;
  }
  EXPECT_EQ(test::folder_names(rig.default_dir()), (std::set<std::string>{"alpha", "beta", "gamma"}));
  const auto events = rig.job_events();
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].second, events[i - 1].second);
  // alpha and beta done make 240000 of the 540000 bytes: a fraction the events pass on gamma's way.
  const bool passed = std::any_of(events.begin(), events.end(), [](const auto& e) {
    return e.second >= 240000.0 / 540000.0 && e.second < 250000.0 / 540000.0;
  });
  EXPECT_TRUE(passed);
  EXPECT_EQ(events.back().second, 1.0);
}

// A published digest is the only proof of a file: bytes served for a file without one are
// never put in place.
TEST(ModelDownload, AFileWithoutAPublishedDigestIsNeverVerified) {
  Rig rig;
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"unpublished"})),
            Json::parse(R"({"err": {"code": "models.checksum", "params": {"model": "delta"}}})"));
  EXPECT_EQ(rig.server.ranges("delta").size(), 1u);
  EXPECT_TRUE(test::folder_names(rig.default_dir()).empty());
}

// A file that fails its digest ends the run; the files fetched before it stay and count as
// present for the next run.
TEST(ModelDownload, FilesFinishedBeforeAFailureStay) {
  Rig rig;
  rig.server.serve("beta", Serve::EarlyClose);
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"pair"})),
            Json::parse(R"({"err": {"code": "models.checksum", "params": {"model": "beta"}}})"));
  EXPECT_EQ(test::folder_names(rig.default_dir()), std::set<std::string>{"alpha"});
  rig.server.serve("beta", Serve::Range);
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"pair"})), test::kOkNull);
  EXPECT_EQ(rig.server.ranges("alpha").size(), 1u) << "alpha was not fetched again";
  EXPECT_TRUE(test::holds(rig.default_dir() / "beta", rig.bytes("beta")));
}

TEST(ModelDownload, RedirectsAreFollowedUpToTen) {
  for (const int hops : {10, 11}) {
    SCOPED_TRACE(hops);
    Rig rig(hops);
    rig.put_bytes(rig.default_dir(), "hopped.part", rig.bytes("hopped").substr(0, 1000));
    const Json reply = rig.invoke("auto_download", pack_list({"hops"}));
    const auto ranges = rig.server.ranges("hopped");
    if (hops == 10) {
      EXPECT_EQ(reply, test::kOkNull);
      EXPECT_EQ(ranges, std::vector<std::string>{"bytes=1000-"}) << "the range goes along every hop";
      EXPECT_TRUE(test::holds(rig.default_dir() / "hopped", rig.bytes("hopped")));
    } else {
      ASSERT_TRUE(reply.contains("err")) << reply;
      EXPECT_EQ(reply["err"]["code"], "models.download");
      EXPECT_NE(reply["err"]["params"]["detail"].get<std::string>().find("edirect"), std::string::npos)
          << reply;
      EXPECT_TRUE(ranges.empty()) << "the file itself was never reached";
      EXPECT_EQ(test::length_of(rig.default_dir() / "hopped.part"), 1000u);
    }
  }
}

// A transfer the server holds after 64 KiB stops at auto_cancel; its partial is the next
// run's start.
TEST(ModelDownload, ACancelledTransferKeepsItsPartialForTheNextRun) {
  Rig rig;
  rig.server.serve("gamma", Serve::Stall);
  auto running = rig.start("auto_download", pack_list({"two"}));
  const fs::path partial = rig.default_dir() / "gamma.part";
  ASSERT_TRUE(test::eventually([&] { return test::length_of(partial) == 65536; }));
  EXPECT_EQ(rig.invoke("auto_cancel"), test::kOkNull);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(running.get(), Json::parse(R"({"err": {"code": "cancelled"}})"));
  EXPECT_TRUE(test::holds(partial, rig.bytes("gamma").substr(0, 65536)));
  EXPECT_FALSE(fs::exists(rig.default_dir() / "gamma"));
  EXPECT_TRUE(test::holds(rig.default_dir() / "beta", rig.bytes("beta")));

  rig.harness.emitter.clear();
  rig.server.serve("gamma", Serve::Range);
  EXPECT_EQ(rig.invoke("auto_download", pack_list({"two"})), test::kOkNull);
  EXPECT_EQ(rig.server.ranges("gamma"), (std::vector<std::string>{"", "bytes=65536-"}));
  EXPECT_TRUE(test::holds(rig.default_dir() / "gamma", rig.bytes("gamma")));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_DOUBLE_EQ(rig.job_events().front().second, 65536.0 / 300000.0);
}

// Another job begun on the shared counter stops a download the same way.
TEST(ModelDownload, ANewerJobStopsARunningDownload) {
  Rig rig;
  rig.server.serve("alpha", Serve::Stall);
  auto running = rig.start("auto_download", pack_list({"one"}));
  ASSERT_TRUE(test::eventually([&] { return test::length_of(rig.default_dir() / "alpha.part") > 0; }));
  begin_job(*rig.automation);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(running.get(), Json::parse(R"({"err": {"code": "cancelled"}})"));
}

}  // namespace
}  // namespace dubdesk
