/*
 * Builds a ZIP archive in memory from a list of members, writing each header field by hand so that
 * headers can disagree with the data. One pass over the members grows two strings side by side:
 * the archive proper, and the central directory, which is appended once its offset is known. The
 * end record then closes the archive. Bytes are laid down by small little-endian writers, the
 * wider ones built on the 16-bit one.
 */
#include "support/raw_zip.hpp"

#include <zlib.h>

#include <stdexcept>

namespace dubdesk::testing {
namespace {

// Low byte first, as ZIP stores numbers: 0x0014 becomes 14 00. Higher bits of `v` are dropped.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

std::string deflated(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, the form a
  // ZIP member holds.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound covers the worst case, so a single Z_FINISH call can end the stream; the spare
  // room is cut off afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string raw_zip(const std::vector<RawMember>& members) {
  std::string archive;
  std::string directory;
  for (const RawMember& m : members) {
    const std::string packed = m.deflate ? deflated(m.data) : m.data;
    // Taken over the content before compression, and still the true one when the declared sizes
    // lie.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const std::uint64_t size = m.declared_size.value_or(m.data.size());
    const std::uint64_t packed_size = m.declared_packed.value_or(packed.size());
    const std::uint16_t method = m.deflate ? 8 : 0;
    const std::uint16_t version = m.zip64 ? 45 : 20;
    std::string extra;
    if (m.zip64) {
      // Field id 1, then its length: 16 bytes for two 64-bit sizes, the uncompressed one first.
      // The whole field takes 20 bytes.
      put16(extra, 0x0001);
      put16(extra, 16);
      put64(extra, size);
      put64(extra, packed_size);
    }
    // Read before the local header is added, so it points at that header. Offsets follow the real
    // bytes, not the declared sizes: a stored "hi" named "a" takes 30 + 1 + 2, putting the next
    // member at 33.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    // All ones sends the reader to the ZIP64 field for the real value.
    const std::uint32_t size32 = m.zip64 ? 0xffffffff : static_cast<std::uint32_t>(size);
    const std::uint32_t packed32 = m.zip64 ? 0xffffffff : static_cast<std::uint32_t>(packed_size);
    const auto name_length = static_cast<std::uint32_t>(m.name.size());
    const auto extra_length = static_cast<std::uint32_t>(extra.size());

    put32(archive, 0x04034b50);
    put16(archive, version);
    put16(archive, 0);  // flags
    put16(archive, method);
    put16(archive, 0);       // time
    put16(archive, 0x0021);  // date: 1980-01-01
    put32(archive, crc);
    put32(archive, packed32);
    put32(archive, size32);
    put16(archive, name_length);
    put16(archive, extra_length);
    archive += m.name;
    archive += extra;
    archive += packed;

    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | version);  // made by Unix
    put16(directory, version);
    put16(directory, 0);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x0021);
    put32(directory, crc);
    put32(directory, packed32);
    put32(directory, size32);
    put16(directory, name_length);
    put16(directory, extra_length);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // With Unix as the maker, the high 16 bits are the file mode: 0xA1FF0000 holds octal 120777, a
    // symbolic link.
    put32(directory, m.attributes);
    put32(directory, offset);
    directory += m.name;
    directory += extra;
  }
  const auto directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  const auto count = static_cast<std::uint32_t>(members.size());
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  // Entries on this disk, then entries in total; with a single disk they are equal.
  put16(archive, count);
  put16(archive, count);
  put32(archive, static_cast<std::uint32_t>(directory.size()));
  put32(archive, directory_offset);
  put16(archive, 0);
  return archive;
}

}  // namespace dubdesk::testing
