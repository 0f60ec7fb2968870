#pragma once
#include <charconv>
#include <cstdint>
#include <string_view>

// How the kernel's input-device list writes a line's values, read leniently: a damaged list
// still reads as far as its characters make sense.
namespace listtext {

// The text without the carriage return and the blanks it may end in.
inline std::string_view Trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of("\r ");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Each word of a text whose words are separated by blanks (side by side, they part no word).
template <class Visit>
void ForEachWord(std::string_view text, Visit visit) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) blank = text.size();
    if (blank > start) visit(text.substr(start, blank - start));
    start = blank + 1;
  }
}

// The low 64 bits of a hexadecimal word; other characters count as nothing.
inline std::uint64_t HexWord(std::string_view word) {
  std::uint64_t value = 0;
  for (const char& c : word) {
    unsigned digit = 0;
    if (std::from_chars(&c, &c + 1, digit, 16).ec == std::errc()) value = value << 4 | digit;
  }
  return value;
}

}  // namespace listtext
