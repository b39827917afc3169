/*
 * Loads the three parts of a translator one after another and returns at the first failure,
 * passing on its error or, for an unreadable configuration or tokenizer file, one rebuilt under
 * the translation error code.
 */
#include "auto/translate/translator.hpp"

#include "core/files.hpp"

namespace dubdesk {
namespace {

// The file system's text of a read failure.
AppError read_error(const AppError& cause) {
  // A cause without a detail yields null here, which is no string, so the fixed text is used.
  const Json detail = cause.params.value("detail", Json());
  return error_new(ErrorCode::AutoTranslate).with_detail(detail.is_string() ? detail.get<std::string>() : "cannot read the file");
}

}  // namespace

Result<Translator> load_translator(const std::filesystem::path& weights, const std::filesystem::path& tokenizer,
                                   const std::filesystem::path& configuration) {
  auto bytes = read_existing_file(configuration);
  if (!bytes) return Unexpected(read_error(bytes.error()));
  auto config = parse_t5_config(*bytes);
  if (!config) return Unexpected(config.error());
  auto model = load_t5_model(weights, *config);
  if (!model) return Unexpected(model.error());
  auto document = read_existing_file(tokenizer);
  if (!document) return Unexpected(read_error(document.error()));
  auto parsed = Tokenizer::parse(*document);
  if (!parsed) return Unexpected(parsed.error());
  // config is moved only now, because load_t5_model above still reads it.
  return Translator{std::move(*config), std::move(*parsed), std::move(*model)};
}

}  // namespace dubdesk
