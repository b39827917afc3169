/*
 * Finds embedded files by request path and unpacks them into memory. Lookup returns a pointer into
 * the table, which decompression and the content type then work from.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <string>

namespace dubdesk {

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  for (const AssetEntry& entry : table.entries) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view path) {
  // Looked up first because it answers both an empty path and a path that nothing matches. For
  // "/about" the order is "/about", "/about.html", "/about/index.html", then this entry.
  const AssetEntry* index = find_asset(table, "/index.html");
  if (path.empty()) return index;
  std::string candidate(path);
  if (const AssetEntry* entry = find_asset(table, candidate)) return entry;
  if (const AssetEntry* entry = find_asset(table, candidate + ".html")) return entry;
  if (const AssetEntry* entry = find_asset(table, candidate + "/index.html")) return entry;
  return index;
}

std::string_view asset_content_type(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},   {".woff2", "font/woff2"},   {".txt", "text/plain"},
  };
  for (const Type& type : types) {
    if (path.ends_with(type.extension)) return type.content_type;
  }
  return "application/octet-stream";
}

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry) {
  std::vector<std::uint8_t> bytes(entry.size);
  // Goes in as the buffer's capacity and comes back as the number of bytes written. Data that
  // unpacks to fewer bytes than the table states is therefore an error too, not a short result.
  std::size_t size = bytes.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      static_cast<std::size_t>(entry.end - entry.begin), entry.begin, &size, bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.size) {
    return Unexpected(
        error_internal("embedded asset " + std::string(entry.path) + " does not decompress"));
  }
  return bytes;
}

}  // namespace dubdesk
