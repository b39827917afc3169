#pragma once
// A streaming walk over XML as start, end and empty tags and text. Element and attribute
// names are local names (the part after a namespace prefix). Entity references are
// resolved only for character references and the five predefined names; any other
// reference (declared in a document type or not) gives nothing. Comments, processing
// instructions, the declaration and the document type are ignored, CDATA sections too
// unless the handler reads them as text, and nothing outside the input is ever loaded.
#include <memory>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the first attribute with this local name.
  std::optional<std::string_view> find(std::string_view local_name) const;
  // The value of the attribute with exactly this (prefixed) name.
  std::optional<std::string_view> exact(std::string_view name) const;

 private:
  const char** pairs_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view, const XmlAttributes&) {}
  virtual void end(std::string_view) {}
  virtual void empty(std::string_view, const XmlAttributes&) {}
  virtual void text(std::string_view) {}
  // Whether the text of CDATA sections reaches text().
  virtual bool reads_cdata() const { return false; }

  // Set by a handler to stop the walk; the walk then ends with this error.
  std::optional<AppError> failure;
};

// Walks `chunks` fed in order; malformed XML gives "scriptImport.corrupt" with the
// parser's message and position as "detail".
class XmlStream {
 public:
  explicit XmlStream(XmlHandler& handler);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  Status feed(std::string_view chunk);
  Status finish();

  struct State;

 private:
  Status parse(std::string_view chunk, bool last);
  std::unique_ptr<State> state_;
};

// One pass over a whole text.
Status walk_xml(std::string_view text, XmlHandler& handler);

}  // namespace dubdesk
