#pragma once
// The embedded web application: every file of the web build, compressed with Brotli at
// build time (cmake/context.cmake writes the table), answered by the app scheme.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

struct AssetEntry {
  std::string_view path;          // begins with "/"
  const unsigned char* begin;     // the compressed bytes
  const unsigned char* end;
  std::size_t size;               // the size once decompressed
};

struct AssetTable {
  std::span<const AssetEntry> entries;
};

// The product's web build (the generated table of the dubdesk executable).
const AssetTable& product_assets();

const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

// The entry that answers a request path: "index.html" for an empty path; else the path as
// it is, with ".html" appended, with "/index.html" appended; else "index.html". Null only
// when the table has no "/index.html".
const AssetEntry* resolve_asset(const AssetTable& table, std::string_view path);

// "text/html" for ".html", "text/javascript" for ".js", … by the path's extension.
std::string_view asset_content_type(std::string_view path);

Result<std::vector<std::uint8_t>> decompress_asset(const AssetEntry& entry);

}  // namespace dubdesk
