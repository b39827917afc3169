#pragma once
// Filter texts for the tool, built from typed parts: a filter and its options, chains of
// filters, and graphs of labelled chains. Every option value goes through one escaping rule,
// so a file name or a user's text can never end an option, a filter or a chain early.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dubdesk {

// A value as it must stand in a graph to reach the filter unchanged. The tool reads a graph
// twice: the graph splits on , ; [ ] and the filter's options on :, each level taking
// \ as the escape and '…' as quotes. So ' \ : are escaped for the options, then ' \ [ ] , ;
// (and the first escapes) for the graph; white space at either end, which both levels
// would drop, is escaped at both.
std::string filter_value_text(std::string_view value);

class Filter {
 public:
  explicit Filter(std::string_view name) : text_(name) {}

  // A value by position ("aresample=48000"), escaped.
  Filter& arg(std::string_view value);
  // key=value, the value escaped.
  Filter& set(std::string_view key, std::string_view value);
  // key='expression': an expression in the tool's own syntax, quoted whole so that its
  // commas stay inside. Expressions are the program's own; one holding a quote is refused.
  Filter& expr(std::string_view key, std::string_view expression);

  const std::string& text() const { return text_; }

 private:
  void separate();
  std::string text_;
  bool has_options_ = false;
};

// Filters one after the other; the text joins them with commas, and is empty for none.
class FilterChain {
 public:
  FilterChain() = default;
  // A filter is a chain of one.
  FilterChain(const Filter& filter) { then(filter); }

  FilterChain& then(const Filter& filter);
  FilterChain& then(const FilterChain& chain);
  // The text of a chain these types built and that was kept as text on its way here (the
  // processing chains travel and are logged as text); appended as it stands, nothing when
  // empty.
  FilterChain& then_built(std::string_view chain_text);

  bool empty() const { return members_.empty(); }
  std::string text() const;

 private:
  std::vector<std::string> members_;
};

// Chains between labelled pads ("0:a", "1:a:2", "t"), joined by semicolons:
// "[0:a]…[r];[1:a]…[c];[r][c]amix…". Labels are the program's own names.
class FilterGraph {
 public:
  FilterGraph& chain(const std::vector<std::string>& inputs, const FilterChain& chain,
                     const std::vector<std::string>& outputs = {});
  std::string text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace dubdesk
