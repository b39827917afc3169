/*
 * Feeds XML to expat in pieces and passes its events to an XmlHandler. Expat calls the on_
 * functions with the stream's State as user data; they strip name prefixes, tell empty tags from
 * opening ones and call the handler. A failure the handler records stops the parser, and parse
 * returns it to whoever called feed or finish. Callers feed the chunks in order and then call
 * finish once; walk_xml does both for text already in memory.
 */
#include "script/documents/xml_events.hpp"

#include <cstring>
#include <string>

#include <expat.h>

#include "script/documents/document_zip.hpp"

namespace dubdesk {
namespace {

// Cuts the namespace prefix, so "w:tbl" becomes "tbl"; handlers match elements whatever prefix the
// document uses.
std::string_view local_name(const char* name) {
  const std::string_view full(name);
  const std::size_t colon = full.rfind(':');
  return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

}  // namespace

std::optional<std::string_view> XmlAttributes::find(std::string_view wanted) const {
  // Expat's array alternates names and values and ends with a null name, hence the step of two.
  for (const char** pair = pairs_; pair[0] != nullptr; pair += 2) {
    if (local_name(pair[0]) == wanted) return std::string_view(pair[1]);
  }
  return std::nullopt;
}

// Compares the name with its prefix, for attributes that differ in nothing else.
std::optional<std::string_view> XmlAttributes::exact(std::string_view wanted) const {
  for (const char** pair = pairs_; pair[0] != nullptr; pair += 2) {
    if (std::string_view(pair[0]) == wanted) return std::string_view(pair[1]);
  }
  return std::nullopt;
}

struct XmlStream::State {
  XML_Parser parser = nullptr;
  // Not owned: the handler has to outlive the stream.
  XmlHandler* handler = nullptr;
  bool in_cdata = false;
  bool started = false;  // the first chunk has been seen
};

namespace {

XmlStream::State* state_of(void* data) { return static_cast<XmlStream::State*>(data); }

void stop_on_failure(XmlStream::State& state) {
  // XML_FALSE makes the stop final, so the parser cannot be resumed.
  if (state.handler->failure) XML_StopParser(state.parser, XML_FALSE);
}

// True when the start tag being reported ends with "/>".
bool tag_is_empty(XML_Parser parser) {
  int offset = 0;
  int size = 0;
  const char* context = XML_GetInputContext(parser, &offset, &size);
  const int length = XML_GetCurrentByteCount(parser);
  // Both characters read below must lie inside expat's buffer. For "<br/>" the length is 5, and
  // the bytes at offset + 3 and offset + 4 are compared.
  if (context == nullptr || length < 2 || offset + length > size) return false;
  return context[offset + length - 2] == '/' && context[offset + length - 1] == '>';
}

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *state_of(data);
  const XmlAttributes attrs(attributes);
  if (tag_is_empty(state.parser)) {
    // An empty tag is reported by this one call, with no start or end, so handlers that count
    // depth stay balanced.
    state.handler->empty(local_name(name), attrs);
  } else {
    state.handler->start(local_name(name), attrs);
  }
  stop_on_failure(state);
}

void on_end(void* data, const XML_Char* name) {
  auto& state = *state_of(data);
  // The end of an empty-element tag takes no bytes of its own.
  if (XML_GetCurrentByteCount(state.parser) == 0) return;
  state.handler->end(local_name(name));
  stop_on_failure(state);
}

// Expat may deliver one run of text in several calls, so handlers have to append rather than
// assign.
void on_text(void* data, const XML_Char* text, int length) {
  auto& state = *state_of(data);
  if (state.in_cdata && !state.handler->reads_cdata()) return;
  state.handler->text(std::string_view(text, static_cast<std::size_t>(length)));
  stop_on_failure(state);
}

void on_cdata_start(void* data) { state_of(data)->in_cdata = true; }
void on_cdata_end(void* data) { state_of(data)->in_cdata = false; }
void ignore_default(void*, const XML_Char*, int) {}
void ignore_skipped(void*, const XML_Char*, int) {}
int refuse_loading(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                   const XML_Char*) {
  return XML_STATUS_OK;  // "handled" without reading anything
}

// A copy of the first chunk with its XML declaration blanked out. The declaration's
// "standalone" would make an undeclared entity reference an error, and its encoding is
// overridden anyway: every input here is UTF-8.
std::string without_declaration(std::string_view chunk) {
  std::string copy(chunk);
  const std::size_t begin = copy.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // The length check keeps the index begin + 5 in range, and the white space after "<?xml" tells
  // the declaration from other instructions such as "<?xml-stylesheet".
  if (copy.size() < begin + 6 || copy.compare(begin, 5, "<?xml") != 0 ||
      std::strchr(" \t\r\n", copy[begin + 5]) == nullptr) {
    return copy;
  }
  const std::size_t close = copy.find("?>", begin);
  if (close == std::string::npos) return copy;
  for (std::size_t i = begin; i < close + 2; ++i) {
    // Blanking keeps the length, which feed relies on to advance, and keeping line feeds leaves
    // the positions in error messages right.
    if (copy[i] != '\n') copy[i] = ' ';
  }
  return copy;
}

}  // namespace

XmlStream::XmlStream(XmlHandler& handler) : state_(std::make_unique<State>()) {
  state_->handler = &handler;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  state_->parser = parser;
  // A constructor cannot return a Status, so parse reports the missing parser on the first call.
  if (parser == nullptr) return;
  // The State lives on the heap, so this pointer does not depend on where the XmlStream object
  // itself lies.
  XML_SetUserData(parser, state_.get());
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetCdataSectionHandler(parser, on_cdata_start, on_cdata_end);
  // A default handler turns off the expansion of declared entities; with a foreign
  // document type that is never loaded, undeclared ones are skipped instead of refused.
  XML_SetDefaultHandler(parser, ignore_default);
  XML_SetSkippedEntityHandler(parser, ignore_skipped);
  XML_SetExternalEntityRefHandler(parser, refuse_loading);
  XML_UseForeignDTD(parser, XML_TRUE);
}

XmlStream::~XmlStream() {
  if (state_->parser != nullptr) XML_ParserFree(state_->parser);
}

Status XmlStream::parse(std::string_view chunk, bool last) {
  if (state_->parser == nullptr) return Unexpected(error_internal("XML parser not created"));
  const auto status =
      XML_Parse(state_->parser, chunk.data(), static_cast<int>(chunk.size()), last);
  // Checked before the status: stopping the parser also makes XML_Parse report an error, which
  // would hide the handler's own.
  if (state_->handler->failure) return Unexpected(*state_->handler->failure);
  if (status == XML_STATUS_ERROR) {
    const XML_Parser parser = state_->parser;
    return Unexpected(corrupt_document(std::string(XML_ErrorString(XML_GetErrorCode(parser))) +
                                       " at line " +
                                       std::to_string(XML_GetCurrentLineNumber(parser)) +
                                       " column " +
                                       std::to_string(XML_GetCurrentColumnNumber(parser))));
  }
  return {};
}

Status XmlStream::feed(std::string_view chunk) {
  constexpr std::size_t kPiece = 1 << 20;  // expat takes int lengths
  // An empty chunk does not count as the first, so the declaration is still found in the next one.
  if (!state_->started && !chunk.empty()) {
    state_->started = true;
    // The declaration is looked for within this first piece alone; one that is split over two
    // chunks is passed on as it is.
    const std::string first = without_declaration(chunk.substr(0, kPiece));
    if (auto fed = parse(first, false); !fed) return fed;
    chunk.remove_prefix(first.size());
  }
  while (!chunk.empty()) {
    const std::string_view piece = chunk.substr(0, kPiece);
    if (auto fed = parse(piece, false); !fed) return fed;
    chunk.remove_prefix(piece.size());
  }
  return {};
}

// The empty last piece tells expat that the input is over, which is how a document cut off in the
// middle is found.
Status XmlStream::finish() { return parse({}, true); }

Status walk_xml(std::string_view text, XmlHandler& handler) {
  XmlStream stream(handler);
  if (auto fed = stream.feed(text); !fed) return fed;
  return stream.finish();
}

}  // namespace dubdesk
