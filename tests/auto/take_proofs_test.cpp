// Listing the stored proofs of a line's takes: only those whose take is still there with the
// digest the proof was made from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "auto/proof/proof_record.hpp"
#include "auto/proof_rig.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "support/json_values.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

// Works through the take_proofs command on a project with one silent take. The helpers are public
// because the case table's functions reach them through a TakeProofs reference, which protected
// access would not allow from the test's derived class.
class TakeProofs : public ProofTest {
 public:
  void SetUp() override {
    ProofTest::SetUp();
    // Has to follow the base SetUp, which prepares the rig. No speech means proofs without words,
    // as the listing does not depend on them.
    speech_at({});
  }
  Json list(const std::string& line, const std::string& id = kProject) {
    return rig.invoke("take_proofs", {{"id", id}, {"line", line}});
  }
  Json session() const { return read_json_file(rig.project() / "session.json").value().value(); }
  void write_session(const Json& value) const {
    rig.scratch.write(rig.project() / "session.json", value.dump());
  }
  // A take written straight into "takes" (no session entry) and a proof of its bytes.
  void put_unrecorded(const std::string& name, const std::string& bytes) const {
    // With no digest in the session to compare with, the listing has to hash the file itself.
    rig.scratch.write(rig.project() / "takes" / name, bytes);
    ASSERT_TRUE(write_proof(proof_json_path(rig.project(), name),
                            Proof{sha1_hex(bytes), "large", "auto", {}}));
  }
};

// A proof is listed when its digest equals the take's: the one in the session if there is one, or
// else the hash of the file's present bytes. Each case starts from a matching proof, disturbs one
// thing and gives the keys that should be left.
TEST_F(TakeProofs, ListsTheProofsThatStillMatchTheirTakes) {
  using Arrange = std::function<void(TakeProofs&)>;
  const Json bad_line = {{"err", {{"code", "request.invalid"}, {"params", {{"detail", "bad line id"}}}}}};
  struct Case {
    const char* name;
    Arrange arrange;
    std::string line;
    std::vector<std::string> listed;  // the keys, in order, when `error` is null
    // Null expects a list, a string compares the error code alone, and an object compares the
    // whole answer.
    Json error = nullptr;
  };
  const std::vector<Case> cases = {
      {"a matching proof", nullptr, "A1", {"A1-t1.wav"}},
      {"a changed session digest",
       [](TakeProofs& t) {
         Json s = t.session();
         // Has the length of a real SHA-1 in hex but is not the take's. The file is unchanged, so
         // this shows that the session's digest goes before the bytes.
         s["takes"]["A1-t1.wav"]["digest"] = std::string(40, 'a');
         t.write_session(s);
       },
       "A1", {}},
      {"a session entry without a digest hashes the file",
       [](TakeProofs& t) {
         Json s = t.session();
         s["takes"]["A1-t1.wav"].erase("digest");
         t.write_session(s);
       },
       "A1", {"A1-t1.wav"}},
      {"no digest and the take rewritten",
       [](TakeProofs& t) {
         Json s = t.session();
         s["takes"]["A1-t1.wav"].erase("digest");
         t.write_session(s);
         // No digest is recorded now, so the new bytes are hashed and the old proof no longer
         // fits.
         t.rig.scratch.write(t.rig.project() / "takes" / "A1-t1.wav", "other bytes");
       },
       "A1", {}},
      {"a digest in upper case",
       [](TakeProofs& t) {
         Proof upper = read_proof(t.proof_file()).value().value();
         // Digests are compared as text, so the same value in capitals does not match.
         for (char& c : upper.digest) c = static_cast<char>(std::toupper(c));
         ASSERT_TRUE(write_proof(t.proof_file(), upper));
       },
       "A1", {}},
      {"a trashed take",
       [](TakeProofs& t) {
         ASSERT_EQ(t.rig.invoke("trash_take", {{"id", kProject}, {"file", "A1-t1.wav"}}),
                   Json({{"ok", nullptr}}));
       },
       "A1", {}},
      {"a trashed take restored",
       [](TakeProofs& t) {
         // Restoring brings the proof back into the list without a new proof being made.
         ASSERT_TRUE(t.rig.invoke("trash_take", {{"id", kProject}, {"file", "A1-t1.wav"}}).contains("ok"));
         ASSERT_TRUE(t.rig.invoke("restore_take", {{"id", kProject}, {"file", "A1-t1.wav"}}).contains("ok"));
       },
       "A1", {"A1-t1.wav"}},
      {"A1 does not list A12",
       [](TakeProofs& t) { t.put_unrecorded("A12-t1.wav", "a take of A12"); }, "A1", {"A1-t1.wav"}},
      {"A12 lists its own", [](TakeProofs& t) { t.put_unrecorded("A12-t1.wav", "a take of A12"); },
       "A12", {"A12-t1.wav"}},
      {"names in byte order",
       [](TakeProofs& t) {
         // Names are ordered by bytes and not by take number: "t1." comes before "t10" because '.'
         // is below '0', and "t10" before "t2" because '1' is below '2'.
         t.put_unrecorded("A1-t2.wav", "two");
         t.put_unrecorded("A1-t10.wav", "ten");
       },
       "A1", {"A1-t1.wav", "A1-t10.wav", "A1-t2.wav"}},
      {"a .bak copy",
       [](TakeProofs& t) {
         // The copy and then the rename leave two .bak files and no .json, so neither a backup
         // proof nor a backup take may be listed.
         fs::copy_file(t.proof_file(), t.proof_file("A1-t1.json.bak"));
         fs::rename(t.proof_file(), t.proof_file("A1-t2.json.bak"));
         t.rig.scratch.write(t.rig.project() / "takes" / "A1-t2.wav.bak", "x");
       },
       "A1", {}},
      {"an empty proof file",
       [](TakeProofs& t) {
         t.put_unrecorded("A1-t2.wav", "two");
         // An unreadable proof is passed over and does not spoil the listing of the others.
         t.rig.scratch.write(t.proof_file("A1-t2.json"), "");
       },
       "A1", {"A1-t1.wav"}},
      {"a proof whose take is gone",
       [](TakeProofs& t) { fs::remove(t.rig.project() / "takes" / "A1-t1.wav"); }, "A1", {}},
      {"an empty line id", nullptr, "", {}, bad_line},
      {"a line id with a blank", nullptr, "A 1", {}, bad_line},
      {"a line id of 17 characters", nullptr, std::string(17, 'A'), {}, bad_line},
      {"a corrupt session",
       [](TakeProofs& t) { t.rig.scratch.write(t.rig.project() / "session.json", "{"); }, "A1", {},
       Json("file.corrupt")},
      {"no proof folder, even with a corrupt session",
       [](TakeProofs& t) {
         // Without a proof folder the answer is empty before the session is read, so its
         // corruption goes unnoticed here, unlike in the case above.
         fs::remove_all(t.rig.project() / "proof");
         t.rig.scratch.write(t.rig.project() / "session.json", "{");
       },
       "A1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one project. All but project.json is removed, so take numbers start again at
    // 1 and no session, proof or trash is left from the case before.
    for (const auto& entry : fs::directory_iterator(rig.project())) {
      if (entry.path().filename() != "project.json") fs::remove_all(entry.path());
    }
    rig.write_script({{"A1", "Привіт, світе"}, {"A12", "Hello"}});
    ASSERT_EQ(rig.save_take("A1", tone(1.0)), "A1-t1.wav");
    const auto made = proof();
    ASSERT_TRUE(made) << error_text(made.error());
    // Runs after the proof was made, so that it disturbs a state known to match.
    if (c.arrange) c.arrange(*this);
    const Json answer = list(c.line);
    if (c.error.is_string()) {
      EXPECT_EQ(answer["err"]["code"], c.error) << answer.dump();
      continue;
    }
    if (!c.error.is_null()) {
      EXPECT_EQ(answer, c.error);
      continue;
    }
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer["ok"].items()) keys.push_back(key);
    EXPECT_EQ(keys, c.listed);
    // The value under each key is the whole proof, equal to the one the proof command returned.
    if (answer["ok"].contains("A1-t1.wav")) EXPECT_EQ(answer["ok"]["A1-t1.wav"], proof_json(*made));
  }
}

TEST_F(TakeProofs, TheProjectIsCheckedBeforeTheLineId) {
  // Both ids are bad here, and the project's is the one reported. The same holds for a well-formed
  // id with no project behind it.
  EXPECT_EQ(list("", "../film-1"),
            Json({{"err", {{"code", "request.invalid"}, {"params", {{"detail", "bad project id"}}}}}}));
  EXPECT_EQ(list("", "film-2")["err"]["code"], "project.missing");
}

}  // namespace
}  // namespace dubdesk::test
