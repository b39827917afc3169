// A take's proof file: its layout byte for byte, its name, what it reads back, and what a
// reader refuses.
#include "auto/proof/proof_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The expected texts are built from this same constant, so a comparison tests the layout and not
// the digest's value.
const std::string kDigest = "0123456789abcdef0123456789abcdef01234567";

// The values are picked to show rounding and encoding. As a double, 0.9F is 0.89999997..., so a
// written "0.9" proves that p is printed with the shortest digits that give the same float back.
// The Cyrillic words and the comma must come out as plain UTF-8, not as escapes.
Proof sample_proof() {
  return Proof{kDigest, "turbo", "uk",
               {Word{0.0, 0.5, "Привіт,", 0.9F}, Word{0.5, 1.234, "світе", 1.0F}}};
}

TEST(ProofRecord, IsWrittenInThePrettyLayoutWithAFinalLineFeed) {
  struct Case {
    const char* name;
    Proof proof;
    std::string text;
  };
  // These texts fix the exact bytes: two spaces for each level, keys in field order, a decimal
  // point even on whole numbers (0.0, 1.0), and an empty word list as [] on one line. A change in
  // the writer's format shows up here first.
  const std::vector<Case> cases = {
      {"two words", sample_proof(),
       "{\n  \"digest\": \"" + kDigest +
           "\",\n  \"model\": \"turbo\",\n  \"language\": \"uk\",\n  \"words\": [\n    {\n"
           "      \"start\": 0.0,\n      \"end\": 0.5,\n      \"text\": \"Привіт,\",\n"
           "      \"p\": 0.9\n    },\n    {\n      \"start\": 0.5,\n      \"end\": 1.234,\n"
           "      \"text\": \"світе\",\n      \"p\": 1.0\n    }\n  ]\n}\n"},
      {"no words", Proof{kDigest, "large", "auto", {}},
       "{\n  \"digest\": \"" + kDigest +
           "\",\n  \"model\": \"large\",\n  \"language\": \"auto\",\n  \"words\": []\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder scratch;
    // The scratch folder has no "proof" folder yet, so write_proof has to make it.
    const fs::path file = scratch / "proof" / "A1-t1.json";
    ASSERT_TRUE(write_proof(file, c.proof));
    EXPECT_EQ(testing::read_bytes(file), c.text);
    const auto back = read_proof(file);
    // Two checks, because read_proof answers on two levels: the outer result says whether reading
    // failed, the inner one whether there was a record at all.
    ASSERT_TRUE(back) << error_text(back.error());
    ASSERT_TRUE(*back);
    EXPECT_EQ(**back, c.proof);
  }
}

// A p of null is refused on reading, as a case in a later test shows, so a value that JSON has no
// number for must be replaced before it is written. NaN and anything below 0 become 0.0, anything
// above 1 becomes 1.0, and values in between keep their shortest digits.
TEST(ProofRecord, ProbabilitiesAreWrittenFiniteSoEveryProofReadsBack) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float p;
    const char* written;
  } cases[] = {{std::nanf(""), "0.0"}, {inf, "1.0"}, {-inf, "0.0"}, {1.5F, "1.0"},
               {-0.25F, "0.0"}, {0.1F, "0.1"}, {0.33333334F, "0.33333334"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Proof proof{kDigest, "turbo", "uk", {Word{1.0, 2.0, "так", c.p}}};
    EXPECT_EQ(compact(proof_json(proof)["words"][0]["p"]), c.written);
    testing::TempFolder scratch;
    const fs::path file = scratch / "A1-t1.json";
    ASSERT_TRUE(write_proof(file, proof));
    const auto back = read_proof(file);
    ASSERT_TRUE(back && *back) << testing::read_bytes(file);
    // The two are compared as JSON because the proof in memory still holds the raw p: 1.5F reads
    // back as 1.0, and NaN does not even equal itself.
    EXPECT_EQ(compact(proof_json(**back)), compact(proof_json(proof)));
  }
}

// Every ".wav" in the name is swapped, not just the ending: "A.wav-t1.wav" becomes
// "A.json-t1.json", and the way back restores both.
TEST(ProofRecord, FileNamesMapToTakeNamesAndBack) {
  const fs::path project = "/library/film-1";
  const struct {
    const char* take;
    const char* proof;
  } cases[] = {{"A12-t3.wav", "A12-t3.json"}, {"A.wav-t1.wav", "A.json-t1.json"}};
  for (const auto& c : cases) {
    EXPECT_EQ(proof_json_path(project, c.take), project / "proof" / c.proof);
    EXPECT_EQ(proof_take_name(c.proof), c.take);
  }
}

// Two shapes are read: objects with named keys, and arrays holding the values in field order. An
// array must have all four values, so ["digest", "turbo", []] fails for want of a language.
TEST(ProofRecord, ReadingKeepsTheRecordAndRefusesAnythingElse) {
  const std::string word = R"({"start":0.5,"end":1.0,"text":"так","p":0.5})";
  const std::string head = R"("digest":")" + kDigest + R"(","model":"turbo","language":"uk")";
  // Each accepted text must give exactly this proof, so the extra key is dropped and an end of 1
  // is the same as 1.0.
  const Proof one_word{kDigest, "turbo", "uk", {Word{0.5, 1.0, "так", 0.5F}}};
  struct Case {
    const char* name;
    std::string text;
    bool read;  // false: file.corrupt
    std::string detail = "";  // a part of the refusal's detail
  };
  const std::vector<Case> cases = {
      {"objects", "{" + head + ",\"words\":[" + word + "]}", true},
      {"an extra key is passed over", "{\"note\":[1,{}]," + head + ",\"words\":[" + word + "]}\n",
       true},
      {"arrays of four values",
       "[\"" + kDigest + R"(","turbo","uk",[[0.5,1.0,"так",0.5]]]  )", true},
      {"integers as times", "{" + head + R"(,"words":[{"start":0.5,"end":1,"text":"так","p":0.5}]})",
       true},
      {"a key twice", "{" + head + ",\"words\":[],\"words\":[" + word + "]}", false, "duplicate"},
      {"no language", R"({"digest":"x","model":"turbo","words":[]})", false, "language"},
      {"p null", "{" + head + R"(,"words":[{"start":0.5,"end":1.0,"text":"так","p":null}]})",
       false},
      {"a text as a time", "{" + head + R"(,"words":[{"start":"0","end":1.0,"text":"x","p":1}]})",
       false},
      {"three values", "[\"" + kDigest + R"(","turbo",[]])", false, "struct Proof with 4 elements"},
      {"a word of three values", "{" + head + R"(,"words":[[0.5,1.0,"так"]]})", false,
       "struct Word with 4 elements"},
      {"something after the object", "{" + head + ",\"words\":[]} {}", false},
      {"an empty file", "", false},
      {"white space only", " \n\t ", false},
      {"a truncated file", "{" + head + ",\"words\":[" + word, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder scratch;
    const fs::path file = scratch / "A1-t1.json";
    // Written directly, not by write_proof, since the writer makes none of the refused texts.
    scratch.write(file, c.text);
    const auto proof = read_proof(file);
    if (c.read) {
      ASSERT_TRUE(proof) << error_text(proof.error());
      ASSERT_TRUE(*proof);
      EXPECT_EQ(**proof, one_word);
      continue;
    }
    ASSERT_FALSE(proof);
    // Broken JSON and well-formed JSON of the wrong shape share one code; just the detail tells
    // them apart.
    EXPECT_EQ(proof.error().code, ErrorCode::FileCorrupt);
    EXPECT_NE(error_text(proof.error()).find(c.detail), std::string::npos)
        << error_text(proof.error());
  }
}

// A missing file is a success holding nothing, unlike an empty file, which is corrupt. Callers can
// thus tell "not proofed yet" from damage.
TEST(ProofRecord, AMissingFileIsNoProofEvenWithoutItsFolder) {
  testing::TempFolder scratch;
  for (const fs::path& file : {scratch / "A1-t1.json", scratch / "proof" / "A1-t1.json"}) {
    const auto proof = read_proof(file);
    ASSERT_TRUE(proof) << error_text(proof.error());
    EXPECT_FALSE(*proof);
  }
}

}  // namespace
}  // namespace dubdesk
