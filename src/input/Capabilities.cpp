#include "input/Capabilities.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace {

// The hexadecimal words of a bitmap, the most significant first, into the bits.
template <std::size_t N>
void ReadBitmap(std::string_view words, unsigned wordBits, std::bitset<N>& bits) {
  std::vector<std::string_view> parts;
  for (std::size_t at = words.find_first_not_of(' '); at != std::string_view::npos;
       at = words.find_first_not_of(' ', at)) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    parts.push_back(words.substr(at, end - at));
    at = end;
  }
  for (std::size_t word = 0; word < parts.size(); ++word) {
    const std::string_view part = parts[parts.size() - 1 - word];
    std::uint64_t value = 0;
    if (std::from_chars(part.data(), part.data() + part.size(), value, 16).ec != std::errc()) continue;
    for (unsigned bit = 0; bit < wordBits && bit < 64; ++bit)
      if ((value >> bit & 1) && word * wordBits + bit < N) bits.set(word * wordBits + bit);
  }
}

}  // namespace

Capabilities::Capabilities(std::string_view record, unsigned wordBits) {
  while (!record.empty()) {
    const std::size_t end = record.find('\n');
    std::string_view line = record.substr(0, end);
    record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.substr(0, 3) != "B: ") continue;
    line.remove_prefix(3);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals), words = line.substr(equals + 1);
    if (name == "PROP")
      ReadBitmap(words, wordBits, props);
    else if (name == "KEY")
      ReadBitmap(words, wordBits, keys);
    else if (name == "REL")
      ReadBitmap(words, wordBits, rels);
    else if (name == "ABS")
      ReadBitmap(words, wordBits, abss);
  }
}
