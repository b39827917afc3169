// The translation model in builds without the tensor library: it never loads, so the
// other calls are never reached with a model.
#include "auto/translate/t5_model.hpp"

namespace dubdesk {
namespace {

AppError unbuilt() {
  return error_new(ErrorCode::AutoTranslate).with_detail("translation is not available in this build");
}

}  // namespace

void T5ModelFree::operator()(T5Model*) const noexcept {}

Result<T5ModelPtr> load_t5_model(const std::filesystem::path&, const T5Config&) { return Unexpected(unbuilt()); }

Result<std::vector<float>> t5_encode(T5Model&, std::span<const std::uint32_t>, std::size_t) {
  return Unexpected(unbuilt());
}

Result<std::vector<float>> t5_decode_step(T5Model&, std::uint32_t) { return Unexpected(unbuilt()); }

void t5_empty_caches(T5Model&) {}

bool t5_caches_empty(const T5Model&) { return true; }

}  // namespace dubdesk
