/*
 * Checks a speech model file before a library loads it, and answers with a description of the
 * first fault or with nothing. Both checks walk the file once from the front through Fields, which
 * never lets a read or skip pass the known length: magic, header, tables, then tensor records up
 * to the end. Each header number is held to a range before it is used in a size or a count.
 * Finally the weights that the header implies are compared with the elements the tensors really
 * hold, so a small file cannot announce a huge model.
 */
#include "infer/model_file_check.hpp"

#include <array>
#include <fstream>
#include <system_error>
#include <vector>

namespace dubdesk {
namespace {

using Fault = std::optional<std::string>;
using Wide = unsigned __int128;  // products of header fields never wrap

constexpr std::uint32_t kMagic = 0x67676d6c;
constexpr std::int32_t kMaxName = 1 << 10;

// The bytes of one element of the tensor types the files carry, as (bytes, per elements).
std::optional<std::array<std::uint64_t, 2>> type_size(std::int32_t type) {
  // Quantised types store elements in blocks: type 2 packs 32 elements into 18 bytes, so 64
  // elements take 36. An unknown type gives nothing, since its size could not be worked out.
  switch (type) {
    case 0: return std::array<std::uint64_t, 2>{4, 1};     // f32
    case 1: case 30: return std::array<std::uint64_t, 2>{2, 1};  // f16, bf16
    case 2: return std::array<std::uint64_t, 2>{18, 32};   // q4_0
    case 3: return std::array<std::uint64_t, 2>{20, 32};   // q4_1
    case 6: return std::array<std::uint64_t, 2>{22, 32};   // q5_0
    case 7: return std::array<std::uint64_t, 2>{24, 32};   // q5_1
    case 8: return std::array<std::uint64_t, 2>{34, 32};   // q8_0
    case 10: return std::array<std::uint64_t, 2>{84, 256};   // q2_k
    case 11: return std::array<std::uint64_t, 2>{110, 256};  // q3_k
    case 12: return std::array<std::uint64_t, 2>{144, 256};  // q4_k
    case 13: return std::array<std::uint64_t, 2>{176, 256};  // q5_k
    case 14: return std::array<std::uint64_t, 2>{210, 256};  // q6_k
    default: return std::nullopt;
  }
}

// Reads little-endian fields and counts what is left of the file.
class Fields {
 public:
  Fields(std::istream& in, std::uint64_t length) : in_(in), left_(length) {}

  bool take(std::int32_t& value) { return bytes(&value, sizeof value); }
  bool take(std::uint32_t& value) { return bytes(&value, sizeof value); }
  bool skip(std::uint64_t count) {
    // Seeking past the end of a file need not fail by itself, so this comparison is what finds a
    // skip that goes too far. It also keeps `count` within the file's length before the conversion
    // to a signed offset.
    if (count > left_) return false;
    in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
    left_ -= count;
    return static_cast<bool>(in_);
  }
  std::uint64_t left() const { return left_; }

 private:
  bool bytes(void* out, std::uint64_t count) {
    if (count > left_) return false;
    // The bytes land in the value unchanged, which reads little-endian fields correctly on a
    // little-endian machine.
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
    left_ -= count;
    return static_cast<bool>(in_);
  }
  std::istream& in_;
  std::uint64_t left_;
};

Fault in_range(const char* name, std::int32_t value, std::int32_t least, std::int32_t most) {
  // Both ends are allowed. A window of 0 gives "the window 0 is outside 1..16384".
  if (value >= least && value <= most) return std::nullopt;
  return std::string(name) + " " + std::to_string(value) + " is outside " + std::to_string(least) + ".." +
         std::to_string(most);
}

// The tensor records up to the file's end, each inside it; the elements they hold in all.
Fault tensors(Fields& fields, Wide& elements) {
  elements = 0;
  // Ends only when the file is used up exactly, so stray bytes after the last tensor are reported
  // as a record cut short.
  while (fields.left() > 0) {
    std::int32_t dims = 0, name = 0, type = 0;
    // A record holds the dimension count, the name's length and the type, then one size per
    // dimension, the name and the data; the reads below must keep that order.
    if (!fields.take(dims) || !fields.take(name) || !fields.take(type)) return "a tensor record is cut short";
    if (auto fault = in_range("a tensor's dimension count", dims, 1, 4)) return fault;
    if (auto fault = in_range("a tensor's name length", name, 1, kMaxName)) return fault;
    const auto size = type_size(type);
    if (!size) return "a tensor has the unknown type " + std::to_string(type);
    Wide count = 1;
    for (std::int32_t d = 0; d < dims; ++d) {
      std::int32_t n = 0;
      if (!fields.take(n)) return "a tensor record is cut short";
      if (auto fault = in_range("a tensor's size", n, 1, 1 << 30)) return fault;
      // Four sizes of at most 2^30 give at most 2^120, which still fits the 128-bit type.
      count *= static_cast<std::uint64_t>(n);
    }
    if (count % (*size)[1] != 0) return std::string("a tensor does not fill its type's blocks");
    // The division is exact after the check above. Sizes 64 and 3 in type 2 make 192 elements, 6
    // blocks, 108 bytes.
    const Wide bytes = count / (*size)[1] * (*size)[0];
    // The name is skipped first, so left() counts only what remains for the data. The size is
    // compared at full width before it is narrowed to 64 bits; otherwise a huge tensor could wrap
    // round to a size that fits.
    if (!fields.skip(static_cast<std::uint64_t>(name)) || bytes > fields.left() ||
        !fields.skip(static_cast<std::uint64_t>(bytes))) {
      return std::string("a tensor lies beyond the file's end");
    }
    elements += count;
  }
  return std::nullopt;
}

// The weights a header implies must be in the file: the library allocates them from the
// header before it reads a tensor (and takes a file without tensors as an empty model).
Fault holds_weights(Wide implied, Wide present) {
  // The second condition refuses a file without tensors whatever the header implies.
  if (present >= implied && present > 0) return std::nullopt;
  return std::string("the header implies more weights than the file holds");
}

Fault read_magic(Fields& fields) {
  std::uint32_t magic = 0;
  if (!fields.take(magic)) return "cut short";
  if (magic != kMagic) return "not a model of this kind";
  return std::nullopt;
}

Fault checked_file(const std::filesystem::path& path, Fault (*check)(std::istream&, std::uint64_t)) {
  std::error_code error;
  // The length is read once, and all later bounds rest on it; the stream is opened in binary mode
  // so that its bytes match that count.
  const std::uint64_t length = std::filesystem::file_size(path, error);
  if (error) return "cannot read the file: " + error.message();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("cannot open the file");
  return check(in, length);
}

}  // namespace

std::optional<std::string> recognizer_file_fault(std::istream& in, std::uint64_t length) {
  Fields fields(in, length);
  if (auto fault = read_magic(fields)) return fault;
  // vocabulary, audio context, audio state, heads, layers, text context, text state,
  // heads, layers, mel bands, file type
  std::array<std::int32_t, 11> h{};
  // All eleven fields are read before any is judged, so a short header is reported as such and not
  // as a bad value.
  for (std::int32_t& field : h) {
    if (!fields.take(field)) return "the header is cut short";
  }
  // The names follow the order of the fields in the file; swapping two of them would silently
  // check the wrong values.
  const auto [n_vocab, audio_ctx, audio_state, audio_head, audio_layer, text_ctx, text_state, text_head,
              text_layer, n_mels, ftype] = h;
  // The largest published models have 51866 tokens, 1500 audio and 448 text positions,
  // states of 1280, 20 heads, 32 layers and 128 mel bands; the limits leave room beyond.
  for (Fault fault : {in_range("the vocabulary size", n_vocab, 1, 1 << 17),
                      in_range("the audio context", audio_ctx, 1, 1500),
                      in_range("the audio state", audio_state, 1, 1 << 13),
                      in_range("the audio heads", audio_head, 1, 1 << 7),
                      in_range("the audio layers", audio_layer, 1, 1 << 7),
                      in_range("the text context", text_ctx, 1, 448),
                      in_range("the text state", text_state, 1, 1 << 13),
                      in_range("the text heads", text_head, 1, 1 << 7),
                      in_range("the text layers", text_layer, 1, 1 << 7),
                      in_range("the mel bands", n_mels, 1, 1 << 8),
                      in_range("the file type", ftype, 0, 1 << 16)}) {
    if (fault) return fault;
  }
  std::int32_t filters = 0, fft = 0;
  if (!fields.take(filters) || !fields.take(fft)) return "the mel filters are cut short";
  if (auto fault = in_range("the mel filter count", filters, 1, 1 << 8)) return fault;
  if (auto fault = in_range("the transform size", fft, 1, 1 << 12)) return fault;
  // Each entry of the filter table takes 4 bytes: 80 filters of 201 entries are 64,320 bytes. The
  // ranges above keep the product small.
  if (!fields.skip(std::uint64_t{4} * static_cast<std::uint64_t>(filters) * static_cast<std::uint64_t>(fft))) {
    return std::string("the mel filters lie beyond the file's end");
  }
  std::int32_t tokens = 0;
  if (!fields.take(tokens)) return "the vocabulary is cut short";
  if (auto fault = in_range("the token count", tokens, 0, 1 << 17)) return fault;
  // Each token is its byte length followed by that many bytes. Their contents do not matter here,
  // and a length of 0 is accepted.
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::uint32_t size = 0;
    if (!fields.take(size) || !fields.skip(size)) return "the vocabulary lies beyond the file's end";
  }
  Wide present = 0;
  if (auto fault = tensors(fields, present)) return fault;
  // The matrices alone: attention (4 d²) and the 4× wide feed-forward (8 d²) of each layer,
  // the decoder's cross-attention (4 d²), the embeddings and the two convolutions.
  const Wide as = static_cast<std::uint64_t>(audio_state), ts = static_cast<std::uint64_t>(text_state);
  // With states of 512, 6 layers on each side, 80 mel bands, 1500 and 448 positions and 51865
  // tokens this gives 72,501,760 weights. Biases and norms are left out, so the sum is a lower
  // bound that a complete file exceeds. The factors are widened first because the products could
  // pass 32 bits.
  const Wide implied = static_cast<std::uint64_t>(audio_layer) * 12 * as * as +
                       static_cast<std::uint64_t>(text_layer) * 16 * ts * ts +
                       static_cast<std::uint64_t>(audio_ctx) * as + static_cast<std::uint64_t>(text_ctx) * ts +
                       static_cast<std::uint64_t>(n_vocab) * ts + 3 * as * (static_cast<std::uint64_t>(n_mels) + as);
  return holds_weights(implied, present);
}

// Follows the recogniser's check with a different layout: a model name, six numbers, one entry per
// encoder layer and four closing sizes come before the tensors.
std::optional<std::string> detector_file_fault(std::istream& in, std::uint64_t length) {
  Fields fields(in, length);
  if (auto fault = read_magic(fields)) return fault;
  std::int32_t kind = 0;
  if (!fields.take(kind)) return "the header is cut short";
  if (auto fault = in_range("the model name length", kind, 0, kMaxName)) return fault;
  // The name is skipped unread; only its length matters for finding the header behind it.
  if (!fields.skip(static_cast<std::uint64_t>(kind))) return "the model name lies beyond the file's end";
  std::array<std::int32_t, 6> h{};  // version (3), window, context, encoder layers
  for (std::int32_t& field : h) {
    if (!fields.take(field)) return "the header is cut short";
  }
  // The three version numbers before this field are read but not judged.
  if (auto fault = in_range("the window", h[3], 1, 1 << 14)) return fault;
  if (auto fault = in_range("the context", h[4], 0, 1 << 14)) return fault;
  if (auto fault = in_range("the encoder layers", h[5], 1, 1 << 6)) return fault;
  Wide implied = 0;
  // The layer count was held to 64 above, which also bounds this loop.
  for (std::int32_t layer = 0; layer < h[5]; ++layer) {
    std::array<std::int32_t, 3> conv{};  // in and out channels, kernel
    for (std::int32_t& field : conv) {
      if (!fields.take(field)) return "the encoder is cut short";
    }
    for (Fault fault : {in_range("an encoder's input channels", conv[0], 1, 1 << 12),
                        in_range("an encoder's output channels", conv[1], 1, 1 << 12),
                        in_range("an encoder's kernel", conv[2], 1, 1 << 6)}) {
      if (fault) return fault;
    }
    // One weight per input channel, output channel and kernel position: 129 × 128 × 3 adds 49,536.
    implied += Wide{static_cast<std::uint64_t>(conv[0])} * static_cast<std::uint64_t>(conv[1]) *
               static_cast<std::uint64_t>(conv[2]);
  }
  // Input and hidden sizes of 128 add 4 × 128 × (128 + 128) = 131,072 weights below. The final
  // convolution's two sizes are checked for range but add nothing to the implied count.
  std::array<std::int32_t, 4> tail{};  // memory input and hidden sizes, final convolution in, out
  for (std::int32_t& field : tail) {
    if (!fields.take(field)) return "the header is cut short";
  }
  for (Fault fault : {in_range("the memory's input size", tail[0], 1, 1 << 12),
                      in_range("the memory's hidden size", tail[1], 1, 1 << 12),
                      in_range("the final convolution's input", tail[2], 1, 1 << 12),
                      in_range("the final convolution's output", tail[3], 1, 1 << 12)}) {
    if (fault) return fault;
  }
  // The memory cell's four gates over its input and its hidden state.
  implied += Wide{4} * static_cast<std::uint64_t>(tail[1]) *
             (static_cast<std::uint64_t>(tail[0]) + static_cast<std::uint64_t>(tail[1]));
  Wide present = 0;
  if (auto fault = tensors(fields, present)) return fault;
  return holds_weights(implied, present);
}

std::optional<std::string> recognizer_file_fault(const std::filesystem::path& path) {
  // The parameter type of checked_file picks the overload that takes a stream, so this does not
  // call itself.
  return checked_file(path, &recognizer_file_fault);
}

std::optional<std::string> detector_file_fault(const std::filesystem::path& path) {
  return checked_file(path, &detector_file_fault);
}

}  // namespace dubdesk
