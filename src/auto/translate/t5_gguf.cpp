/*
 * Loads a GGUF file into ggml tensors in one forward pass over its tables, followed by a seek to
 * each tensor's data. Counts, sizes and offsets are checked against the file's length first, and
 * only then is one ggml context allocated to hold all the tensors. The metadata comes before the
 * tensor table and must be walked entry by entry, because its values vary in length and nothing
 * else tells where the table starts.
 */
#include "auto/translate/t5_gguf.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace dubdesk {
namespace {

constexpr std::uint32_t kString = 8, kArray = 9;
constexpr std::uint64_t kMaxCount = 1u << 20;  // tensors, metadata entries
constexpr std::uint64_t kMaxText = 1u << 16;   // keys and tensor names

AppError gguf_error(const std::string& detail) {
  return error_new(ErrorCode::AutoTranslate).with_detail("weights file: " + detail);
}

struct FileClose {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Borrows the file, which must stay open while the reader is in use. Every call moves the file's
// single position, so calls must follow the order of the fields. Numbers are copied as raw bytes
// and so take the host's byte order.
class Reader {
 public:
  explicit Reader(std::FILE* file) : file_(file) {}

  template <class T>
  bool take(T& value) {
    return std::fread(&value, sizeof value, 1, file_) == 1;
  }
  bool text(std::string& value) {
    std::uint64_t size = 0;
    // The limit is tested before the resize, so a corrupt length cannot ask for a huge string.
    if (!take(size) || size > kMaxText) return false;
    value.resize(size);
    return size == 0 || std::fread(value.data(), 1, size, file_) == size;
  }
  bool skip(std::uint64_t bytes) {
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
    // Success does not prove that the bytes exist: fseek can move past the end of the file, and it
    // is a later read that then fails.
    return std::fseek(file_, static_cast<long>(bytes), SEEK_CUR) == 0;
  }
  long position() const { return std::ftell(file_); }

 private:
  std::FILE* file_;
};

// The size of a scalar metadata value; 0 for strings, arrays and unknown kinds.
std::uint64_t scalar_size(std::uint32_t kind) {
  switch (kind) {
    case 0: case 1: case 7: return 1;
    case 2: case 3: return 2;
    case 4: case 5: case 6: return 4;
    case 10: case 11: case 12: return 8;
    default: return 0;
  }
}

// Moves past one metadata value. An array of scalars takes a single seek, so 3 items of kind 4
// skip 12 bytes; strings are stepped over one by one, as each has its own length. An array inside
// an array is refused: with inside_array set it falls to scalar_size, which gives 0.
bool skip_value(Reader& reader, std::uint32_t kind, bool inside_array = false) {
  if (kind == kString) {
    std::uint64_t size = 0;
    return reader.take(size) && reader.skip(size);
  }
  if (kind == kArray && !inside_array) {
    std::uint32_t item = 0;
    std::uint64_t count = 0;
    if (!reader.take(item) || !reader.take(count)) return false;
    if (const std::uint64_t size = scalar_size(item); size != 0) {
      // The division guards the product, which could otherwise wrap to a small skip and leave the
      // reader in the middle of the array.
      return count <= std::numeric_limits<std::uint64_t>::max() / size && reader.skip(count * size);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!skip_value(reader, item, true)) return false;
    }
    return true;
  }
  const std::uint64_t size = scalar_size(kind);
  return size != 0 && reader.skip(size);
}

struct TensorInfo {
  std::string name;
  ggml_type type = GGML_TYPE_F32;
  std::int64_t ne[4] = {1, 1, 1, 1};
  std::uint64_t offset = 0, bytes = 0;
};

// The entry's sizes and type as the library can hold them, with its data size, which must
// fit in a file of `length` bytes.
std::optional<std::string> check_info(TensorInfo& info, std::uint64_t length) {
  const std::string named = "tensor `" + info.name + "`";
  // The range test comes first because the two size lookups need a type that ggml defines.
  if (info.type >= GGML_TYPE_COUNT || ggml_type_size(info.type) == 0 || ggml_blck_size(info.type) <= 0) {
    return named + " has an unknown type";
  }
  std::uint64_t elements = 1;
  for (std::int64_t n : info.ne) {
    // Keeps the element count within int64. A size of 0 is allowed and is left out of the
    // division.
    if (n < 0 || (n != 0 && elements > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / n)) {
      return named + " has impossible sizes";
    }
    elements *= static_cast<std::uint64_t>(n);
  }
  // Quantised types store whole blocks: Q8_0 has 32 elements in each, so a row of 96 passes and a
  // row of 100 does not.
  if (info.ne[0] % ggml_blck_size(info.type) != 0) return named + " has rows that do not fill its type's blocks";
  // Wide enough that no product of the sizes wraps.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(elements) / ggml_blck_size(info.type) *
                                  ggml_type_size(info.type);
  if (bytes > length) return named + " is larger than the file";
  info.bytes = static_cast<std::uint64_t>(bytes);
  return std::nullopt;
}

}  // namespace

Result<GgufTensors> read_gguf(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Unexpected(error_new(ErrorCode::AutoTranslate).with_detail(std::strerror(errno)));
  Reader reader(file.get());
  const auto cut_short = [] { return Unexpected(gguf_error("cut short or malformed")); };
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return cut_short();
  const long end = std::ftell(file.get());
  if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return cut_short();
  // The file's length is the bound for all later checks on counts, tensor sizes and offsets.
  const auto size = static_cast<std::uint64_t>(end);
  char magic[4];
  std::uint32_t version = 0;
  if (std::fread(magic, 1, 4, file.get()) != 4 || std::memcmp(magic, "GGUF", 4) != 0) {
    return Unexpected(gguf_error("not a GGUF file"));
  }
  std::uint64_t tensors = 0, entries = 0;
  if (!reader.take(version) || !reader.take(tensors) || !reader.take(entries)) return cut_short();
  if (version != 2 && version != 3) return Unexpected(gguf_error("GGUF version " + std::to_string(version) + " is not read"));
  // Each table entry takes at least its length fields and kind (metadata: 8 + 4 + 1 bytes;
  // tensors: 8 + 4 + 4 + 8), so a count the file cannot hold is refused before any entry
  // is made for it.
  if (tensors > kMaxCount || entries > kMaxCount || entries * 13 > size || tensors * 24 > size) {
    return Unexpected(gguf_error("more entries than the file holds"));
  }
  // The alignment used when the metadata gives none. An entry of that name with another kind is
  // skipped like any other and leaves it unchanged.
  std::uint64_t alignment = 32;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::string key;
    std::uint32_t kind = 0;
    if (!reader.text(key) || !reader.take(kind)) return cut_short();
    if (key == "general.alignment" && kind == 4) {
      std::uint32_t value = 0;
      if (!reader.take(value)) return cut_short();
      if (value == 0 || (value & (value - 1)) != 0) return Unexpected(gguf_error("the alignment is no power of two"));
      alignment = value;
    } else if (!skip_value(reader, kind)) {
      return cut_short();
    }
  }
  std::vector<TensorInfo> infos(tensors);
  std::map<std::string, std::size_t, std::less<>> names;
  for (TensorInfo& info : infos) {
    std::uint32_t dims = 0, type = 0;
    if (!reader.text(info.name) || !reader.take(dims) || dims > 4) return cut_short();
    // Sizes not given stay 1, so a single dimension of 512 becomes 512, 1, 1, 1.
    for (std::uint32_t d = 0; d < dims; ++d) {
      if (!reader.take(info.ne[d])) return cut_short();
    }
    if (!reader.take(type) || !reader.take(info.offset)) return cut_short();
    info.type = static_cast<ggml_type>(type);
    if (auto fault = check_info(info, size)) return Unexpected(gguf_error(*fault));
    // A repeated name is refused, since by_name could keep only one of the two tensors.
    if (!names.emplace(info.name, names.size()).second) return Unexpected(gguf_error("tensor `" + info.name + "` twice"));
  }
  const long table_end = reader.position();
  if (table_end < 0) return cut_short();
  // Rounds up to the next multiple of the alignment: a table ending at 1000 with alignment 32
  // gives 1031 / 32 * 32 = 1024. Tensor offsets count from here.
  const std::uint64_t data_start = (static_cast<std::uint64_t>(table_end) + alignment - 1) / alignment * alignment;
  // Every tensor must lie inside the file before any memory is taken for it.
  std::uint64_t total = 0;
  for (const TensorInfo& info : infos) {
    // The order of the tests matters: each one makes sure that the unsigned subtraction in the
    // next cannot wrap.
    if (info.offset % alignment != 0 || data_start > size || info.offset > size - data_start ||
        info.bytes > size - data_start - info.offset) {
      return Unexpected(gguf_error("cut short: tensor `" + info.name + "` lies beyond its end"));
    }
    // Mirrors what ggml takes from the context for each tensor, its padded data and its header;
    // too small a total would make ggml_new_tensor run out of room.
    total += GGML_PAD(info.bytes, GGML_MEM_ALIGN) + ggml_tensor_overhead();
  }
  GgufTensors read;
  // With no buffer given and no_alloc false, ggml allocates the block itself and places each
  // tensor's data inside it, so tensor->data can be read into directly.
  read.context.reset(ggml_init(ggml_init_params{total + GGML_MEM_ALIGN, nullptr, false}));
  if (!read.context) return Unexpected(gguf_error("cannot allocate " + std::to_string(total) + " bytes"));
  for (const TensorInfo& info : infos) {
    ggml_tensor* tensor = ggml_new_tensor(read.context.get(), info.type, 4, info.ne);
    // The cast to long fits, because the position was shown to lie within a length that itself
    // came from a long.
    if (std::fseek(file.get(), static_cast<long>(data_start + info.offset), SEEK_SET) != 0 ||
        std::fread(tensor->data, 1, info.bytes, file.get()) != info.bytes) {
      return cut_short();
    }
    // The map only points at the tensor; the context owns it, so these pointers are valid only as
    // long as the context lives.
    read.by_name.emplace(info.name, tensor);
  }
  return read;
}

}  // namespace dubdesk
