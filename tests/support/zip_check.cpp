/*
 * Hands archives to outside programs and returns what they report. Each check builds a shell
 * command, with paths and names passed through quoted, and run collects its standard output and
 * exit code. The fuller listing comes from a Python script that prints one JSON object, which
 * python_zip_listing parses; its failures also come back as an object with an "error" key.
 */
#include "support/zip_check.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/json/reader.hpp"

namespace dubdesk::testing {
namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The command's standard output and exit code.
std::pair<std::string, int> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::string out;
  char buffer[8192];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Takes the archive path and then "1" to hash and test the contents. Extra fields are walked as a
// two-byte id, a two-byte length and the data, all little-endian. Exceptions while reading are
// printed as JSON and the script still exits with 0, so a nonzero code means that Python itself
// failed.
constexpr const char* kListing = R"PY(
import hashlib, json, sys, zipfile
test = sys.argv[2] == "1"
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        members = []
        for i in z.infolist():
            extra, ids = i.extra, []
            while len(extra) >= 4:
                ids.append(int.from_bytes(extra[0:2], "little"))
                extra = extra[4 + int.from_bytes(extra[2:4], "little"):]
            sha1 = None
            if test:
                h = hashlib.sha1()
                with z.open(i) as f:
                    for piece in iter(lambda: f.read(1 << 20), b""):
                        h.update(piece)
                sha1 = h.hexdigest()
            members.append({"name": i.filename, "method": i.compress_type,
                            "date": list(i.date_time), "attr": i.external_attr,
                            "flags": i.flag_bits, "size": i.file_size, "packed": i.compress_size,
                            "comment": i.comment.decode("latin-1"), "zip64": 1 in ids,
                            "sha1": sha1})
        print(json.dumps({"comment": z.comment.decode("latin-1"),
                          "bad": z.testzip() if test else None, "members": members}))
except Exception as e:
    print(json.dumps({"error": str(e)}))
)PY";

}  // namespace

Json python_zip_listing(const fs::path& archive, bool test) {
  const auto [out, code] = run("/usr/bin/python3 -c " + quoted(kListing) + " " +
                               quoted(archive.string()) + (test ? " 1" : " 0"));
  if (code != 0) return Json{{"error", "python exited with " + std::to_string(code)}};
  auto parsed = json_parse(out);
  if (!parsed) return Json{{"error", "unreadable listing: " + out}};
  return *parsed;
}

std::string python_zip_member(const fs::path& archive, const std::string& name) {
  // The exit code is dropped, so a missing member gives an empty string, just as an empty member
  // does.
  return run("/usr/bin/python3 -c " +
             quoted("import sys, zipfile; sys.stdout.buffer.write("
                    "zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))") +
             " " + quoted(archive.string()) + " " + quoted(name))
      .first;
}

int unzip_test(const fs::path& archive) {
  return run("unzip -tq " + quoted(archive.string()) + " >/dev/null 2>&1").second;
}

std::string unzip_listing(const fs::path& archive) {
  // Error output is merged in, so a complaint from unzip becomes part of the returned text.
  return run("unzip -Z " + quoted(archive.string()) + " 2>&1").first;
}

}  // namespace dubdesk::testing
