// Filter texts from their typed parts, the escaping of values that would break a graph, and
// a graph the real tool reads back value for value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_graph.hpp"
#include "tool_fixture.hpp"

namespace dubdesk {
namespace {

TEST(FilterGraphText, PartsGiveTheirExactText) {
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  };
  const Filter limiter = Filter("alimiter").set("limit", "0.841").set("level", "disabled");
  const FilterChain two = FilterChain(Filter("aresample").arg("48000")).then(limiter);
  // The first part of a filter follows '=' and later ones ':', whether they are positional or
  // keyed. An empty chain or an empty built text adds nothing, not even a comma. Chains of a graph
  // are joined by ';', and an empty label list leaves no brackets, as for aevalsrc, which has no
  // input.
  const std::vector<Case> cases = {
      {"a filter alone", Filter("anull").text(), "anull"},
      {"a value by position", Filter("volume").arg("-3dB").text(), "volume=-3dB"},
      {"position then keys", Filter("aresample").arg("48000").set("first_pts", "0").text(),
       "aresample=48000:first_pts=0"},
      {"keys only", limiter.text(), "alimiter=limit=0.841:level=disabled"},
      {"an expression quoted whole", Filter("aeval").expr("exprs", "if(lt(n,3),1,0)").set("c", "same").text(),
       "aeval=exprs='if(lt(n,3),1,0)':c=same"},
      {"no chain", FilterChain().text(), ""},
      {"a chain", two.text(), "aresample=48000,alimiter=limit=0.841:level=disabled"},
      {"a chain in a chain", FilterChain(Filter("anull")).then(two).then(Filter("anull")).text(),
       "anull,aresample=48000,alimiter=limit=0.841:level=disabled,anull"},
      {"a built chain kept as text", FilterChain(Filter("anull")).then_built("a=1,b").then_built("").text(),
       "anull,a=1,b"},
      {"a graph of labelled chains",
       FilterGraph()
           .chain({"0:a"}, Filter("volume").arg("2dB"), {"r"})
           .chain({}, Filter("aevalsrc").expr("exprs", "0").set("d", "1"), {"s"})
           .chain({"r", "s"}, FilterChain(Filter("amix").set("inputs", "2")).then(Filter("anull")))
           .text(),
       "[0:a]volume=2dB[r];aevalsrc=exprs='0':d=1[s];[r][s]amix=inputs=2,anull"},
      {"a split with two outputs", FilterGraph().chain({"0:a"}, Filter("asplit"), {"d", "x"}).text(),
       "[0:a]asplit[d][x]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.want) << c.what;
}

TEST(FilterGraphText, HostileValuesAreEscapedForBothLevels) {
  struct Case {
    std::string value;
    std::string want;
  };
  // The expected texts show two passes. The first escapes for the option list, the second escapes
  // that result for the graph. For "a:b" the first gives a\:b, and the second doubles the
  // backslash to a\\:b. A comma or semicolon matters to the graph alone and gets one backslash. In
  // " edge " the leading space is no longer at the edge after the first pass, so only the trailing
  // one is escaped again.
  const std::vector<Case> cases = {
      {"plain-1.5dB", "plain-1.5dB"},
      {"it's", R"(it\\\'s)"},
      {"a:b", R"(a\\:b)"},
      {"a,b;c", R"(a\,b\;c)"},
      {"[0:a]", R"(\[0\\:a\])"},
      {R"(C:\x)", R"(C\\:\\\\x)"},
      {"in side", "in side"},
      {" edge ", R"(\\ edge\\\ )"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_value_text(c.value), c.want) << c.value;
  // Parts keep the order of the calls, so a positional value set after a key also comes after it.
  // Both set() and arg() escape their values.
  EXPECT_EQ(Filter("f").set("k", "a:b").arg("x,y").text(), R"(f=k=a\\:b:x\,y)");
}

TEST(FilterGraphText, AnExpressionWithAQuoteIsRefused) {
  Filter filter("aeval");
  EXPECT_THROW(filter.expr("exprs", "val(0)'"), std::invalid_argument);
  // The refused call must leave no trace, so the quote has to be found before the filter is
  // changed.
  EXPECT_EQ(filter.text(), "aeval");
}

// Every hostile value, put on a frame by one filter and printed by the next, comes out of
// the real tool exactly as it went in.
TEST(FilterGraphRealTool, HostileValuesArriveIntact) {
  const auto tool = test::real_ffmpeg();
  ASSERT_FALSE(tool.empty());
  // Between them the values hold quotes, separators, brackets, backslashes and spaces at both
  // ends, the characters the two escaping levels treat specially.
  const std::vector<std::string> values = {
      "it's: one, [two]; three\\four", "  spaced  ", "C:\\films\\a b.wav", "'quoted'", "x=1:y=2"};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string key = "dubdesk.k" + std::to_string(i);
    const std::string graph =
        FilterGraph()
            .chain({}, Filter("aevalsrc").expr("exprs", "0").set("d", "0.01"), {"s"})
            .chain({"s"}, FilterChain(Filter("ametadata").set("mode", "add").set("key", key).set("value", values[i]))
                              .then(Filter("ametadata").set("mode", "print").set("key", key)),
                   {"out"})
            .text();
    // The print mode of ametadata writes to the log at info level, so a quieter -loglevel among
    // these arguments would leave nothing to search. One audio frame is enough to carry the value.
    const auto run = FfmpegRun(tool, {"-filter_complex", graph, "-map", "[out]", "-frames:a", "1",
                                      "-f", "null", "-"})
                         .run();
    ASSERT_TRUE(run) << graph << "\n" << error_text(run.error());
    // The key with '=' in front and the newline behind pin both ends of the value, so a lost
    // leading or trailing space fails the search too.
    EXPECT_NE(run->find(key + "=" + values[i] + "\n"), std::string::npos) << graph << "\n" << *run;
  }
}

}  // namespace
}  // namespace dubdesk
