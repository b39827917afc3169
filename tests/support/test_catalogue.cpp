/*
 * Turns a JSON document into a catalogue of packs, stopping at the first fault and returning its
 * text. Each file entry is checked, then looked up by name in a map spanning all packs, so packs
 * naming the same file share one record.
 */
#include "support/test_catalogue.hpp"

#include <map>
#include <memory>

namespace dubdesk::testing {
namespace {

using Fault = tl::unexpected<std::string>;

// `out` is left alone on failure; an empty text is accepted.
bool text_field(const Json& object, const char* key, std::string& out) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

}  // namespace

tl::expected<Catalogue, std::string> catalogue_from_json(const Json& document) {
  if (!document.is_object() || !document.contains("packs") || !document["packs"].is_array()) {
    return Fault("a catalogue is an object with a list \"packs\"");
  }
  Catalogue catalogue;
  std::map<std::string, std::shared_ptr<const ModelFile>> files;
  for (const Json& entry : document["packs"]) {
    CataloguePack pack;
    // The order matters: is_object comes before any lookup, and contains before operator[], which
    // must not be given a missing key on a const value.
    if (!entry.is_object() || !text_field(entry, "id", pack.id) ||
        !text_field(entry, "licence", pack.licence) || !entry.contains("files") ||
        !entry["files"].is_array()) {
      return Fault("a pack has the texts \"id\", \"licence\" and a list \"files\"");
    }
    for (const Json& item : entry["files"]) {
      ModelFile file;
      if (!item.is_object() || !text_field(item, "name", file.name) ||
          !text_field(item, "url", file.url) || !text_field(item, "sha256", file.sha256) ||
          !item.contains("size") || !item["size"].is_number_unsigned()) {
        return Fault("a file of pack " + pack.id + " has \"name\", \"url\", \"sha256\", \"size\"");
      }
      file.size = item["size"].get<std::uint64_t>();
      // If two packs list "a.bin" with size 5, the second finds the first's record and shares it;
      // with size 6 it is a fault. Comparing against the first record is enough, since later ones
      // had to match it.
      auto [known, added] = files.try_emplace(file.name, nullptr);
      if (added) {
        known->second = std::make_shared<const ModelFile>(file);
      } else if (known->second->url != file.url || known->second->sha256 != file.sha256 ||
                 known->second->size != file.size) {
        return Fault("file " + file.name + " differs between packs");
      }
      pack.files.push_back(known->second);
    }
    catalogue.packs.push_back(std::move(pack));
  }
  return catalogue;
}

}  // namespace dubdesk::testing
