// Inspecting takes packages in the studio: one packed by exchange_return from a project
// opened from the studio's own roles package, and ones Python's zipfile writes with
// missing, foreign and oversized takes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

#include "returned_package.hpp"
#include "support/zip_check.hpp"

namespace dubdesk::exchange_test {
namespace {

// Checks what inspecting a takes package reports and what it keeps under a token. Each test starts
// from a package returned for the studio's own project; the first inspects it as it is while
// changing session.json and project.json around it, and the others craft a new archive from its
// manifest. The replies are compared with the manifest, the actor's take records and a fresh stat
// of the file. The steps of the first test build on one another, since each successful inspection
// uses up the next token.
TEST(InspectPackage, ATakesPackageOfThisProjectAndOfAnother) {
  Returned r;
  StudioProject& studio = r.a.studio;
  const Json reply = studio.inspect(r.package, false);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& ok = reply["ok"];
  const Json manifest = parse(testing::python_zip_member(r.package, "exchange.json"));
  EXPECT_EQ(ok["kind"], "package");
  EXPECT_EQ(ok["name"], "takes.dubdesk");
  EXPECT_EQ(ok["same"], true);
  EXPECT_EQ(ok["source"], manifest["source"]);
  EXPECT_EQ(ok["author"], "Ivan");
  EXPECT_EQ(ok["roles"], manifest["roles"]);
  EXPECT_EQ(ok["lines"], manifest["lines"]);
  EXPECT_EQ(ok["roomTone"], true);
  EXPECT_EQ(ok["token"], 1);
  // Collecting the keys in iteration order checks the order of the reply's fields, which looking
  // them up by name would not.
  std::vector<std::string> keys;
  for (const auto& [key, value] : ok.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "name", "same", "source", "author", "roles", "lines",
                                            "items", "roomTone", "token"}));
  ASSERT_EQ(ok["items"].size(), 2u);
  const Json meta = r.actor_meta(r.first);
  EXPECT_EQ(ok["items"][0], (Json{{"name", r.first}, {"line", "L1"}, {"chosen", true}, {"seconds", 0.1},
                                  {"rating", 4}, {"note", "warm"}, {"textKey", meta.value("textKey", Json())},
                                  {"variant", "full"}, {"convert", false}, {"duplicate", false},
                                  {"problem", nullptr}}));
  EXPECT_EQ(ok["items"][1]["line"], "L2");
  const auto entry = studio.entry(1);
  ASSERT_NE(entry, nullptr);
  const auto* source = std::get_if<PackageSource>(&entry->source);
  ASSERT_NE(source, nullptr);
  // The entry must hold the identity of the file as inspected, down to the nanoseconds of its
  // modification time, so nothing may rewrite the package between the inspection and this stat.
  struct stat status {};
  ASSERT_EQ(::stat(r.package.c_str(), &status), 0);
  EXPECT_EQ(source->path, r.package);
  EXPECT_EQ(source->device, status.st_dev);
  EXPECT_EQ(source->inode, status.st_ino);
  EXPECT_EQ(source->size, static_cast<std::uint64_t>(status.st_size));
  EXPECT_EQ(source->modified.tv_sec, status.st_mtim.tv_sec);
  EXPECT_EQ(source->modified.tv_nsec, status.st_mtim.tv_nsec);
  // Only the newest request is looked at, so this has to come before the next inspection.
  const auto requests = studio.harness.dialogs.requests();
  ASSERT_EQ(requests.back().filters.size(), 1u);
  EXPECT_EQ(requests.back().filters[0].name, "Halvorne Dubdesk");

  // Takes whose capture the studio saved already are duplicates; none without session.json.
  const std::string capture = r.actor_meta(r.second)["capture"];
  // The saved take has another line and file name than the package's second take and shares only
  // its capture, so the match must be made on the capture alone.
  studio.write("session.json", R"({"lines": {}, "takes": {"L9-t1.wav": {"capture": ")" + capture + R"("}}})");
  Json again = studio.inspect(r.package, false)["ok"];
  EXPECT_EQ(again["items"][0]["duplicate"], false);
  EXPECT_EQ(again["items"][1]["duplicate"], true);
  EXPECT_EQ(again["token"], 2);
  // Without the session there is nothing to compare captures with, and the inspection still has to
  // answer.
  fs::remove(studio.project() / "session.json");
  EXPECT_EQ(studio.inspect(r.package, false)["ok"]["items"][1]["duplicate"], false);

  // Another project's uid, or none: not the same project, but inspected.
  Json record = parse(read_bytes(studio.project() / "project.json"));
  // The record is changed in memory and written whole each time; the erase below therefore removes
  // the uid from the same record rather than restoring the first one.
  record["uid"] = "ffffffffffffffffffff";
  studio.write("project.json", record.dump());
  EXPECT_EQ(studio.inspect(r.package, false)["ok"]["same"], false);
  record.erase("uid");
  studio.write("project.json", record.dump());
  EXPECT_EQ(studio.inspect(r.package, false)["ok"]["same"], false);

  // The roles package is refused and takes no token.
  EXPECT_EQ(compact(studio.inspect(studio.out() / "roles.dubdesk", false)),
            R"({"err":{"code":"exchange.rolesPackage"}})");
  // Five inspections succeeded and took tokens 1 to 5. The newest four are kept, so 1 is gone, and
  // the refused package added no 6.
  EXPECT_EQ(studio.tokens(), (std::vector<std::uint64_t>{2, 3, 4, 5}));
}

TEST(InspectPackage, MissingForeignAndUnreadableTakes) {
  Returned r;
  Json manifest = parse(testing::python_zip_member(r.package, "exchange.json"));
  // Three takes of L1: the first has no member, the second is stereo, the third's data
  // lies past its first 4096 bytes.
  Json take = manifest["takes"][0];
  // The three entries are copies of one take that differ only in the file they name, so any
  // difference between the items comes from the archive's members.
  manifest["takes"] = Json::array();
  for (const char* name : {"L1-t7.wav", "L1-t8.wav", "L1-t9.wav"}) {
    take["file"] = name;
    manifest["takes"].push_back(take);
  }
  const std::string stereo = wav(9600);
  std::string two = stereo;
  // Only the low byte of the channel count changes; the byte rate and the data size in the header
  // stay those of the mono file.
  two[22] = 2;  // channels
  const std::string far = "RIFF\x10\x20\x00\x00WAVEJUNK\x00\x10\x00\x00" + std::string(4096, '\0') +
                          stereo.substr(12);
  const fs::path crafted = r.a.out() / "crafted.dubdesk";
  python_zip(crafted, {{"exchange.json", pretty(manifest)}, {"takes/L1-t8.wav", two},
                       {"takes/L1-t9.wav", far}});
  const Json reply = r.a.studio.inspect(crafted, false);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& items = reply["ok"]["items"];
  ASSERT_EQ(items.size(), 3u);
  // A take without its member becomes an item with a problem and zero seconds; it does not fail
  // the inspection of the others.
  EXPECT_EQ(items[0]["problem"],
            parse(R"({"code": "exchange.corrupt", "params": {"detail": "takes/L1-t7.wav is missing or not a WAV"}})"));
  EXPECT_EQ(items[0]["seconds"], 0);
  EXPECT_EQ(items[1]["problem"],
            parse(R"({"code": "wav.corrupt", "params": {"detail": "not a take the studio records"}})"));
  EXPECT_EQ(items[1]["convert"], false);
  // 9600 samples at 48000 a second make 0.2 s, a length that is reported even though the take has
  // a problem.
  EXPECT_EQ(items[1]["seconds"], 0.2);  // its data at the mono byte rate
  EXPECT_EQ(items[2]["problem"],
            parse(R"({"code": "exchange.corrupt", "params": {"detail": "takes/L1-t9.wav is missing or not a WAV"}})"));
}

// On Linux ru_maxrss is the highest resident size so far, in KiB. It never falls, so the
// difference of two calls is the growth of the peak between them, not the memory in use.
long max_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(InspectPackage, ABombTakeCostsItsFirstBytesOnly) {
  Returned r;
  Json manifest = parse(testing::python_zip_member(r.package, "exchange.json"));
  // With a single take left, the damaged member is the only item and the second member of the
  // archive.
  manifest["takes"] = Json::array({manifest["takes"][0]});
  const std::string file = manifest["takes"][0]["file"];
  const fs::path bomb = r.a.out() / "bomb.dubdesk";
  const fs::path head = r.a.out() / "head.bin";
  // The first 44 bytes are the header of a 4800 sample WAV. It goes on declaring 0.1 s of audio
  // whatever follows it, and that is the length expected below.
  std::ofstream(head, std::ios::binary) << wav(4800).substr(0, 44);
  std::ofstream(r.a.out() / "exchange.json") << pretty(manifest);
  // 2 GiB of silence after a take's header, deflated by Python as it streams, then its
  // deflate stream damaged halfway: a reader that inflated it all would fail there.
  const std::string script = R"(import sys, zipfile
out, manifest, head, name = sys.argv[1:5]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.write(manifest, "exchange.json")
    with z.open(name, "w", force_zip64=True) as f:
        f.write(open(head, "rb").read())
        zero = bytes(1 << 24)
        for _ in range(128):
            f.write(zero)
with zipfile.ZipFile(out) as z:
    info = z.getinfo(name)
with open(out, "r+b") as f:
    f.seek(info.header_offset + 26)
    start = info.header_offset + 30 + sum(int.from_bytes(f.read(2), "little") for _ in range(2))
    f.seek(start + info.compress_size // 2)
    f.write(bytes(range(256)) * 16)
)";
  std::ofstream(r.a.out() / "bomb.py") << script;
  // The arguments follow the order in which the script unpacks sys.argv. Each is in single quotes
  // for the shell, so none of the paths may contain one.
  const std::string command = "/usr/bin/python3 '" + (r.a.out() / "bomb.py").string() + "' '" +
                              bomb.string() + "' '" + (r.a.out() / "exchange.json").string() + "' '" +
                              head.string() + "' 'takes/" + file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Json listing = testing::python_zip_listing(bomb, false);
  // 128 writes of 16 MiB are 2 GiB, and the header adds 44 bytes.
  ASSERT_EQ(listing["members"][1]["size"], 44 + (2ull << 30));
  // Proves that the damage took effect; without it, the clean reply below would not show that the
  // inspection stopped early.
  EXPECT_NE(testing::unzip_test(bomb), 0);  // damaged past its head

  // Measured after the archive is built and listed, so that their cost is not counted against the
  // inspection.
  const long before = max_rss_kib();
  const Json reply = r.a.studio.inspect(bomb, false);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& item = reply["ok"]["items"][0];
  EXPECT_EQ(item["problem"], nullptr);
  EXPECT_EQ(item["seconds"], 0.1);
  // The limit is 64 MiB of growth, against more than 2 GiB if the take were inflated into memory.
  EXPECT_LT(max_rss_kib() - before, 64 * 1024);
}

}  // namespace
}  // namespace dubdesk::exchange_test
