/*
 * Builds filter text by appending. Filter writes its name and options into one string, FilterChain
 * keeps copies of finished member texts and joins them on request, and FilterGraph adds each chain
 * to its text at once. Values are escaped as they enter a Filter, so no later step may escape them
 * again.
 */
#include "ffmpeg/filter_graph.hpp"

#include <stdexcept>

namespace dubdesk {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Backslashes before every character of `special` and before white space at either end.
std::string escaped(std::string_view value, std::string_view special) {
  std::size_t first = 0;
  while (first < value.size() && is_space(value[first])) ++first;
  std::size_t last = value.size();
  while (last > first && is_space(value[last - 1])) --last;
  std::string out;
  out.reserve(value.size() + value.size() / 4);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // For an all-blank value `first` reaches the size, so `i < first` holds throughout and every
    // character is escaped.
    if (special.find(c) != std::string_view::npos || i < first || i >= last) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string filter_value_text(std::string_view value) {
  // The inner pass serves the options and the outer one the graph: a:b becomes a\:b, then a\\:b,
  // because the outer pass also escapes the backslashes of the first.
  return escaped(escaped(value, "\\':"), "\\'[],;");
}

void Filter::separate() {
  text_ += has_options_ ? ':' : '=';
  has_options_ = true;
}

Filter& Filter::arg(std::string_view value) {
  separate();
  text_ += filter_value_text(value);
  return *this;
}

Filter& Filter::set(std::string_view key, std::string_view value) {
  separate();
  text_ += key;
  text_ += '=';
  text_ += filter_value_text(value);
  return *this;
}

Filter& Filter::expr(std::string_view key, std::string_view expression) {
  // The expression is not escaped, so a quote in it would close the quoted text early. Checking
  // before separate() leaves the filter unchanged on a refusal.
  if (expression.find('\'') != std::string_view::npos) {
    throw std::invalid_argument("a filter expression holds a quote");
  }
  separate();
  text_ += key;
  text_ += "='";
  text_ += expression;
  text_ += '\'';
  return *this;
}

FilterChain& FilterChain::then(const Filter& filter) {
  members_.push_back(filter.text());
  return *this;
}

FilterChain& FilterChain::then(const FilterChain& chain) {
  members_.insert(members_.end(), chain.members_.begin(), chain.members_.end());
  return *this;
}

FilterChain& FilterChain::then_built(std::string_view chain_text) {
  // An empty member would leave a stray comma in the joined text.
  if (!chain_text.empty()) members_.emplace_back(chain_text);
  return *this;
}

std::string FilterChain::text() const {
  std::string text;
  for (const auto& member : members_) {
    if (!text.empty()) text += ',';
    text += member;
  }
  return text;
}

FilterGraph& FilterGraph::chain(const std::vector<std::string>& inputs, const FilterChain& chain,
                                const std::vector<std::string>& outputs) {
  if (!text_.empty()) text_ += ';';
  for (const auto& label : inputs) text_ += "[" + label + "]";
  text_ += chain.text();
  for (const auto& label : outputs) text_ += "[" + label + "]";
  return *this;
}

}  // namespace dubdesk
