/*
 * Groups lines into voices by comparing their embedding vectors, then extends the result to lines
 * that have none. Pairwise distances feed a linkage whose closest merges are replayed in a
 * union-find, and the resulting sets become voice numbers. Each voice gets a centre vector,
 * against which its lines are checked for a close rival. A tally of voices per diarization
 * speaker, filled in the same pass, then helps to place the lines without a vector. The speaker
 * fields are overwritten last, because both passes still read the old values.
 */
#include "auto/voices/group_voices.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "auto/voices/voice_linkage.hpp"

namespace dubdesk {
namespace {

// The distance is 1 minus the dot product, so for unit vectors 0.7 means a dot product of about
// 0.3 or more.
constexpr float kJoinDistance = 0.7f;
constexpr float kLowMargin = 0.1f;

// Over the shorter length, in eight running sums the compiler can keep in one vector
// register: the distance table takes n² / 2 of these.
float dot(const Embedding& a, const Embedding& b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::array<float, 8> sums{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) sums[k] += a[i + k] * b[i + k];
  }
  float sum = 0;
  for (; i < n; ++i) sum += a[i] * b[i];
  for (float part : sums) sum += part;
  return sum;
}

// Disjoint sets over the indices 0 to n - 1: a root is its own parent, and find shortens the path
// it walks by linking nodes to their grandparents.
struct UnionFind {
  explicit UnionFind(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  }
  std::size_t find(std::size_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void join(std::size_t first, std::size_t second) {
    const std::size_t a = find(first);
    const std::size_t b = find(second);
    if (a != b) parent[b] = a;
  }
  std::vector<std::size_t> parent;
};

// The voice of each embedded line (dense, by first appearance) for the given vectors.
std::vector<std::uint64_t> cluster_voices(const std::vector<const Embedding*>& vectors,
                                          std::optional<std::uint32_t> speakers) {
  const std::size_t n = vectors.size();
  if (n == 1) return {0};
  DistanceTable table(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) table.at(i, j) = 1.0f - dot(*vectors[i], *vectors[j]);
  }
  std::vector<ClusterMerge> merges = average_linkage(table);
  // Only a prefix of this list is applied, so the closest merges must come first; the stable sort
  // keeps the linkage's order among equal distances.
  std::stable_sort(merges.begin(), merges.end(),
                   [](const ClusterMerge& a, const ClusterMerge& b) { return a.distance < b.distance; });
  std::size_t applied = 0;
  if (speakers) {
    const std::size_t wanted = std::max<std::size_t>(*speakers, 1);
    // Each merge leaves one voice fewer: 6 vectors and 2 wanted voices take 4 merges.
    applied = n >= wanted ? n - wanted : 0;
  } else {
    while (applied < merges.size() && merges[applied].distance <= kJoinDistance) ++applied;
  }
  UnionFind sets(n);
  for (std::size_t m = 0; m < applied; ++m) sets.join(merges[m].kept, merges[m].joined);
  std::map<std::size_t, std::uint64_t> numbers;  // root to voice
  std::vector<std::uint64_t> voices(n);
  for (std::size_t i = 0; i < n; ++i) {
    // numbers.size() is read before the insertion, so a new root gets the next free number: roots
    // 4, 1, 4 give voices 0, 1, 0.
    voices[i] = numbers.try_emplace(sets.find(i), numbers.size()).first->second;
  }
  return voices;
}

// Per voice, the sum of its lines' vectors over the first vector's length, at unit length
// (all zeros when it cannot be scaled).
std::vector<Embedding> voice_centres(const std::vector<const Embedding*>& vectors,
                                     const std::vector<std::uint64_t>& voices, std::size_t count) {
  // Needs at least one vector; group_voices returns before this when no line has an embedding.
  const std::size_t length = vectors.front()->size();
  std::vector<Embedding> centres(count, Embedding(length, 0.0f));
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    Embedding& centre = centres[voices[i]];
    const std::size_t n = std::min(length, vectors[i]->size());
    for (std::size_t k = 0; k < n; ++k) centre[k] += (*vectors[i])[k];
  }
  for (Embedding& centre : centres) {
    double squares = 0;
    for (float v : centre) squares += static_cast<double>(v) * v;
    const double norm = std::sqrt(squares);
    const bool scalable = squares > 0 && std::isfinite(norm);
    for (float& v : centre) v = scalable ? static_cast<float>(v / norm) : 0.0f;
  }
  return centres;
}

}  // namespace

Status group_voices(std::vector<DraftLine>& lines, const LineEmbeddings& embeddings,
                    std::optional<std::uint32_t> speakers) {
  if (embeddings.size() != lines.size()) return Unexpected(error_internal("an embedding per line"));
  std::vector<std::size_t> embedded;  // line indices
  std::vector<const Embedding*> vectors;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!embeddings[i]) continue;
    embedded.push_back(i);
    vectors.push_back(&*embeddings[i]);
  }
  if (embedded.empty()) return {};

  const std::vector<std::uint64_t> voices = cluster_voices(vectors, speakers);
  const std::size_t count = *std::max_element(voices.begin(), voices.end()) + 1;
  const std::vector<Embedding> centres = voice_centres(vectors, voices, count);

  std::vector<std::uint64_t> voice_of(lines.size(), 0);
  std::map<std::uint64_t, std::vector<std::size_t>> tally;  // diarization speaker: lines per voice
  for (std::size_t k = 0; k < embedded.size(); ++k) {
    DraftLine& line = lines[embedded[k]];
    voice_of[embedded[k]] = voices[k];
    std::vector<std::size_t>& row = tally[line.speaker];
    row.resize(count, 0);
    ++row[voices[k]];
    if (count < 2) continue;
    const float own = dot(*vectors[k], centres[voices[k]]);
    float other = -std::numeric_limits<float>::infinity();
    for (std::size_t v = 0; v < count; ++v) {
      const float d = dot(*vectors[k], centres[v]);
      if (v != voices[k] && !std::isnan(d)) other = std::max(other, d);
    }
    // Dot products of 0.62 with its own centre and 0.55 with the nearest rival differ by 0.07, so
    // the line is flagged. With no comparable rival, other stays at -infinity and the test fails.
    if (own - other < kLowMargin) add_line_flag(line, LineFlag::Low);
  }

  std::size_t next = 0;  // the first embedded line after the current line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (embeddings[i]) {
      ++next;
      continue;
    }
    if (auto row = tally.find(lines[i].speaker); row != tally.end()) {
      std::size_t best = 0;
      for (std::size_t v = 1; v < count; ++v) {
        // On equal counts the higher voice number wins: 3, 1, 3 picks voice 2.
        if (row->second[v] >= row->second[best]) best = v;
      }
      voice_of[i] = best;
    } else if (next == 0) {
      voice_of[i] = voices.front();
    } else if (next == embedded.size() || i - embedded[next - 1] <= embedded[next] - i) {
      voice_of[i] = voices[next - 1];
    } else {
      voice_of[i] = voices[next];
    }
    add_line_flag(lines[i], LineFlag::Low);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].speaker = voice_of[i];
  return {};
}

}  // namespace dubdesk
