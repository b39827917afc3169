// Packages from outside that must be refused, one table through exchange_open: each
// answers its code and detail, leaves the library as it was (no ".import-" folder),
// writes nothing outside it and keeps no bomb's bytes on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>

#include "roles_fixture.hpp"

namespace dubdesk::exchange_test {
namespace {

using testing::RawMember;

// A package made in the folder; gives its path.
using Maker = std::function<fs::path(const fs::path& folder)>;

fs::path write_raw(const fs::path& folder, const std::vector<RawMember>& members) {
  const fs::path file = folder / "p.dubdesk";
  std::ofstream(file, std::ios::binary) << testing::raw_zip(members);
  return file;
}

// The valid members with one member changed (its bytes) or, with an empty name, removed.
Maker python_with(const std::string& name, const std::optional<std::string>& bytes) {
  return [=](const fs::path& folder) {
    Members members;
    for (auto& member : roles_members("picture")) {
      if (member.first != name) {
        members.push_back(member);
      } else if (bytes) {
        members.emplace_back(name, *bytes);
      }
    }
    if (bytes && std::none_of(members.begin(), members.end(),
                              [&](const auto& m) { return m.first == name; })) {
      members.emplace_back(name, *bytes);
    }
    const fs::path file = folder / "p.dubdesk";
    python_zip(file, members);
    return file;
  };
}

Maker manifest_with(const std::function<void(Json&)>& change) {
  Json manifest = roles_manifest();
  change(manifest);
  return python_with("exchange.json", pretty(manifest));
}

Maker film_with(const std::function<void(Json&)>& change) {
  Json film = roles_film();
  change(film);
  return python_with("film.json", pretty(film));
}

// The valid members, raw, with a change to the list.
Maker raw_with(const std::function<void(std::vector<RawMember>&)>& change) {
  return [=](const fs::path& folder) {
    auto members = raw_members(roles_members(std::string(4096, 'p')));
    change(members);
    return write_raw(folder, members);
  };
}

RawMember& member(std::vector<RawMember>& members, const std::string& name) {
  for (RawMember& m : members) {
    if (m.name == name) return m;
  }
  throw std::runtime_error("no member " + name);
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The zip tool's archive of the valid members, made by the shell line in the folder of
// the members; "@" in it stands for the archive's path.
Maker zip_tool(const std::string& shell_line) {
  return [=](const fs::path& folder) {
    const fs::path parts = folder / "parts";
    fs::create_directories(parts);
    for (const auto& [name, bytes] : roles_members("picture")) {
      std::ofstream(parts / name, std::ios::binary) << bytes;
    }
    const fs::path file = folder / "p.dubdesk";
    std::string line = shell_line;
    line.replace(line.find('@'), 1, "'" + file.string() + "'");
    const std::string command = "cd '" + parts.string() + "' && " + line;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
  };
}

std::size_t peak_rss_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// Every entry under the folder, recursively, by relative path.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

TEST(ExchangeOpenHostile, EachPackageAnswersItsCodeAndLeavesNothing) {
  struct Case {
    std::string name;
    Maker make;
    std::string code;
    std::string detail;  // "" when the detail is the reader's own text
  };
  const std::vector<Case> cases = {
      {"a text file", [](const fs::path& folder) {
         std::ofstream(folder / "p.dubdesk") << "just some text\n";
         return folder / "p.dubdesk";
       }, "exchange.notPackage", ""},
      {"no manifest", python_with("exchange.json", std::nullopt), "exchange.notPackage", "no exchange.json"},
      {"manifest in another case", raw_with([](auto& m) { member(m, "exchange.json").name = "Exchange.json"; }),
       "exchange.notPackage", "no exchange.json"},
      {"manifest in a folder", raw_with([](auto& m) { member(m, "exchange.json").name = "x/exchange.json"; }),
       "exchange.notPackage", "no exchange.json"},
      {"manifest behind a non-UTF-8 byte", raw_with([](auto& m) { member(m, "exchange.json").name = "exchange.json\xff"; }),
       "exchange.notPackage", "no exchange.json"},
      {"repeated name", raw_with([](auto& m) { m.push_back(m[1]); }), "exchange.notPackage",
       "a member name is repeated"},
      {"tens of thousands of members", raw_with([](auto& m) {
         for (int i = 0; i < 20000; ++i) m.push_back({"n/" + std::to_string(i), "", false});
       }), "exchange.corrupt", "too many members"},
      {"manifest not JSON", python_with("exchange.json", "{"), "exchange.corrupt", ""},
      {"manifest nested deep", python_with("exchange.json", R"({"format":1,"x":)" + nested(100000) + "}"),
       "exchange.corrupt", ""},
      {"format 2", manifest_with([](Json& m) { m["format"] = 2; }), "exchange.format", ""},
      {"format 0", manifest_with([](Json& m) { m["format"] = 0; }), "exchange.format", ""},
      {"format as text", manifest_with([](Json& m) { m["format"] = "1"; }), "exchange.corrupt", "no format"},
      {"format 1.0", python_with("exchange.json", R"({"format": 1.0})"), "exchange.corrupt", "no format"},
      {"manifest an array", python_with("exchange.json", "[1]"), "exchange.corrupt", "no format"},
      {"manifest without roles", manifest_with([](Json& m) { m.erase("roles"); }), "exchange.corrupt",
       "missing field `roles`"},
      {"a takes package", manifest_with([](Json& m) { m["kind"] = "takes"; }), "exchange.takesPackage", ""},
      {"no script", python_with("script.json", std::nullopt), "exchange.corrupt", "no script.json"},
      {"script only under a traversal name", raw_with([](auto& m) { member(m, "script.json").name = "../script.json"; }),
       "exchange.corrupt", "no script.json"},
      {"script nested deep", python_with("script.json", nested(5000)), "exchange.corrupt", ""},
      {"film fps 0", film_with([](Json& f) { f["fps"] = 0; }), "exchange.corrupt",
       "film.json: bad clock or voice level"},
      {"film fps 240.5", film_with([](Json& f) { f["fps"] = 240.5; }), "exchange.corrupt",
       "film.json: bad clock or voice level"},
      {"film rate against fps", film_with([](Json& f) { f["rate"] = parse(R"({"num": 30, "den": 1})"); }),
       "exchange.corrupt", "film.json: bad clock or voice level"},
      {"film voice level -40", film_with([](Json& f) { f["voiceLufs"] = -40; }), "exchange.corrupt",
       "film.json: bad clock or voice level"},
      {"film frames 1000.0", film_with([](Json& f) { f["frames"] = 1000.0; }), "exchange.corrupt",
       "film.json: no fps or frames"},
      {"script line beyond the manifest", [](const fs::path& folder) {
         Json script = roles_script();
         script["lines"].push_back(parse(R"({"id": "L3", "roleId": "A", "text": "More", "window": [91, 95]})"));
         return python_with("script.json", pretty(script))(folder);
       }, "exchange.corrupt", "script.json differs from the manifest"},
      {"session not JSON", python_with("session.json", "{"), "exchange.corrupt", ""},
      {"picture flag without picture", python_with("picture.mp4", std::nullopt), "exchange.corrupt",
       "no picture.mp4"},
      {"picture as a link entry", raw_with([](auto& m) {
         member(m, "picture.mp4").attributes = testing::kLinkAttributes;
         member(m, "picture.mp4").data = "/etc/passwd";
       }), "exchange.corrupt", "picture.mp4 is not a file"},
      {"picture as a folder entry", raw_with([](auto& m) { member(m, "picture.mp4").attributes = 0x41ED0000; }),
       "exchange.corrupt", "picture.mp4 is not a file"},
      {"picture bomb by ratio", raw_with([](auto& m) {
         member(m, "picture.mp4").data = std::string(8 << 20, '\0');
         member(m, "picture.mp4").deflate = true;
       }),
       "exchange.corrupt", "picture.mp4 is too big"},
      {"picture bomb by declared size", raw_with([](auto& m) {
         RawMember& p = member(m, "picture.mp4");
         p.zip64 = true;
         p.declared_size = (16ull << 30) + 1;
       }), "exchange.corrupt", "picture.mp4 is too big"},
      {"understated picture", raw_with([](auto& m) {
         RawMember& p = member(m, "picture.mp4");
         p.data = std::string(1 << 20, 'p');
         p.declared_size = 100000;
       }), "exchange.corrupt", "picture.mp4 differs from its header"},
      {"understated script", raw_with([](auto& m) { member(m, "script.json").declared_size = 10; }),
       "exchange.corrupt", "script.json differs from its header"},
      {"manifest inflating past 32 MiB", raw_with([](auto& m) {
         RawMember& e = member(m, "exchange.json");
         e.data += std::string((32 << 20) + 16, ' ');
         e.declared_size = 1000;
       }), "exchange.corrupt", "exchange.json is too big"},
      {"encrypted script", zip_tool("zip -q -X x.zip exchange.json film.json session.json picture.mp4 && "
                                    "zip -q -X -P secret x.zip script.json && mv x.zip @"),
       "exchange.corrupt", "script.json is encrypted"},
      {"a FIFO", [](const fs::path& folder) {
         EXPECT_EQ(::mkfifo((folder / "p.dubdesk").c_str(), 0600), 0);
         return folder / "p.dubdesk";
       }, "file.unreadable", "not a regular file"},
      {"a folder", [](const fs::path& folder) {
         fs::create_directories(folder / "p.dubdesk");
         return folder / "p.dubdesk";
       }, "file.unreadable", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFixture f;
    const fs::path outside = f.dir / "outside";
    fs::create_directories(outside);
    const fs::path package = c.make(outside);
    const auto before = tree(f.dir.path());
    const Json reply = f.open(package);
    if (!reply.contains("err")) {
      ADD_FAILURE() << "not refused: " << compact(reply);
      continue;
    }
    EXPECT_EQ(reply["err"]["code"], c.code) << compact(reply);
    if (!c.detail.empty()) EXPECT_EQ(reply["err"]["params"]["detail"], c.detail) << compact(reply);
    EXPECT_EQ(tree(f.dir.path()), before);
  }
}

// The largest refusals, alone in their process, whose peak is what they cost.
TEST(ExchangeOpenHostile, BombsStayWithinBoundedMemory) {
  const std::vector<Maker> bombs = {
      raw_with([](auto& m) {
        RawMember& e = member(m, "exchange.json");
        e.data += std::string((32 << 20) + 16, ' ');
        e.declared_size = 1000;
      }),
      raw_with([](auto& m) {
        member(m, "picture.mp4").data = std::string(64 << 20, '\0');
        member(m, "picture.mp4").deflate = true;
      }),
      raw_with([](auto& m) {
        for (int i = 0; i < 60000; ++i) m.push_back({"n/" + std::to_string(i), "", false});
      }),
  };
  for (const Maker& make : bombs) {
    LibraryFixture f;
    const Json reply = f.open(make(f.dir.path()));
    EXPECT_EQ(reply["err"]["code"], "exchange.corrupt") << compact(reply);
  }
  EXPECT_LT(peak_rss_bytes(), 384u << 20);
}

// Names the reader never turns into paths, and the zip tool's streamed archive.
TEST(ExchangeOpenHostile, OddNamesAndStreamsOpenWithoutTouchingAnythingOutside) {
  const std::vector<std::pair<std::string, Maker>> cases = {
      {"traversal, absolute and non-UTF-8 names", raw_with([](auto& m) {
         m.push_back({"../escaped.txt", "x"});
         m.push_back({"/tmp/dubdesk-escaped.txt", "x"});
         m.push_back({"takes/\xff\xfe.wav", "x"});
       })},
      {"streamed to a pipe", zip_tool("zip -q - exchange.json script.json film.json session.json picture.mp4 | cat > @")},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    LibraryFixture f;
    const fs::path package = make(f.dir.path());
    const Json reply = f.open(package);
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    EXPECT_EQ(folder_names(f.library()), std::set<std::string>{reply["ok"]["id"].get<std::string>()});
    EXPECT_FALSE(fs::exists(f.dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(f.library() / ".." / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/dubdesk-escaped.txt"));
  }
}

}  // namespace
}  // namespace dubdesk::exchange_test
