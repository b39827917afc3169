// Comps and edits stored as new takes, with what they inherit from their source takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/digest.hpp"
#include "core/files.hpp"
#include "take_store_fixture.hpp"
#include "takes/derived_takes.hpp"
#include "takes/put_take.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

const Json kLine = {{"id", "L1"}, {"text", "Hello there"}};

// A session with three different sources: the first take has the line's current key and revision
// 7, the second an older key, a variant, revision 5 and a sync warning, and the third has neither
// key nor revision.
struct Sources : takes_test::Project {
  Sources() {
    const std::string fresh = text_key(kLine, std::nullopt);
    const Json session = {
        {"lines", Json::object()},
        {"takes",
         {{"L1-t1.wav", {{"textKey", fresh}, {"rev", 7}}},
          {"L1-t2.wav", {{"textKey", "0000000000000001"}, {"variant", "full"}, {"rev", 5},
                         {"syncWarn", true}}},
          {"L1-t3.wav", {{"rating", 2}}}}}};
    EXPECT_TRUE(write_json_pretty(folder() / "session.json", session));
    // The tests create their temporary and incoming files in this folder, so it has to exist
    // first.
    fs::create_directories(takes());
  }
  // Reads the file again on each call, so a comparison sees what was really stored.
  Json table() const { return read_json_file(folder() / "session.json").value().value()["takes"]; }
};

TEST(DerivedTakes, CompInheritsTheStalestKeyAndLowestRevision) {
  Sources s;
  CompRequest request;
  request.wav = takes_test::take_wav(4800);
  request.qc = Qc{3, 0, {}, -60.0, std::nullopt, {}};
  request.temp = create_temp_file(s.takes(), "comp").value();
  request.project = s.folder();
  request.takes = s.takes();
  request.line = "L1";
  request.line_value = kLine;
  request.pieces = {{"L1-t1.wav", 0, 1, 0, 0}, {"L1-t2.wav", 0, 1, 1, 0.01}, {"L1-t3.wav", 0, 1, 2, 0}};
  request.meta.kind = TakeKind::Comp;
  auto saved = save_comp_take(std::move(request));
  ASSERT_TRUE(saved) << error_text(saved.error());
  // The session already names takes 1 to 3 of this line, so the new one gets number 4.
  EXPECT_EQ((*saved)["file"], "L1-t4.wav");
  EXPECT_EQ((*saved)["seconds"], 0.1);
  const Json& meta = (*saved)["meta"];
  // The second piece decides the key although the first is current. The revision is the lower of 7
  // and 5, and the third take, which has neither, does not affect the result.
  EXPECT_EQ(meta["textKey"], "0000000000000001");
  EXPECT_EQ(meta["variant"], "full");
  EXPECT_EQ(meta["rev"], 5);
  EXPECT_EQ(meta["syncWarn"], true);
  EXPECT_EQ(meta["kind"], "comp");
  EXPECT_EQ(meta["digest"], sha1_hex(takes_test::take_wav(4800)));
  EXPECT_EQ(s.table()["L1-t4.wav"], meta);
  EXPECT_EQ(read_existing_file(s.takes() / "L1-t4.wav").value(), takes_test::take_wav(4800));
}

TEST(DerivedTakes, EditTakesItsSourcesKeyOrTheRetarget) {
  Sources s;
  const auto edit = [&](std::optional<EditRetarget> retarget, std::string line) {
    EditRequest request;
    request.project = s.folder();
    request.takes = s.takes();
    request.line = std::move(line);
    request.source = "L1-t2.wav";
    request.retarget = std::move(retarget);
    request.incoming = save_incoming(s.takes(), takes_test::take_wav(2400)).value();
    request.seconds = 0.05;
    request.meta.kind = TakeKind::Edit;
    request.meta.variant = Variant::Short;
    auto saved = save_edit_take(std::move(request));
    EXPECT_TRUE(saved) << error_text(saved.error());
    // A failed save yields an empty value, so the later expectations fail normally instead of
    // reading a result that is not there.
    return saved ? *saved : Json();
  };
  const Json own = edit(std::nullopt, "L1");
  EXPECT_EQ(own["file"], "L1-t4.wav");
  // Without a retarget the source's "full" replaces the requested short variant. Comparing the
  // whole text also shows that the source's syncWarn is not carried over.
  EXPECT_EQ(own["meta"].dump(),
            R"({"variant":"full","kind":"edit","textKey":"0000000000000001","rev":5})");
  const Json moved = edit(EditRetarget{"00000000000000ff", 9}, "L2");
  EXPECT_EQ(moved["file"], "L2-t1.wav");
  // With a retarget the key and revision come from it, and the requested variant stands.
  EXPECT_EQ(moved["meta"].dump(),
            R"({"variant":"short","kind":"edit","textKey":"00000000000000ff","rev":9})");
}

}  // namespace
}  // namespace dubdesk
