#include "input/Capabilities.h"

#include <cstdint>

#include "input/ListText.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A "B: NAME=WORDS" line's name and words; both empty for any other line and for a bitmap
// without words.
struct Bitmap {
  std::string_view name, words;
};

Bitmap BitmapOf(std::string_view line) {
  if (line.substr(0, 3) != "B: ") return {};
  line = listtext::Trimmed(line.substr(3));
  const std::size_t equals = line.find('=');
  if (equals == npos || equals + 1 == line.size()) return {};
  return {line.substr(0, equals), line.substr(equals + 1)};
}

// The words of a bitmap, the most significant first, into `bits`, which they replace; whether
// any bit is set, also one past the end of `bits`. A word of a 32-bit kernel keeps its low eight
// digits, as the kernel's long does.
template <std::size_t N>
bool ReadBitmap(std::string_view words, unsigned wordBits, std::bitset<N>& bits) {
  bits.reset();
  bool any = false;
  std::size_t word = 0;
  while (!words.empty()) {
    const std::size_t blank = words.rfind(' ');
    const std::string_view text = blank == npos ? words : words.substr(blank + 1);
    words = blank == npos ? std::string_view() : words.substr(0, blank);
    if (text.empty()) continue;  // blanks side by side part no word
    const std::uint64_t value = listtext::HexWord(text);
    for (unsigned bit = 0; bit < wordBits && bit < 64 && value >> bit != 0; ++bit) {
      if ((value >> bit & 1) == 0) continue;
      any = true;
      if (word * wordBits + bit < N) bits.set(word * wordBits + bit);
    }
    ++word;
  }
  return any;
}

}  // namespace

Capabilities::Capabilities(std::string_view record, unsigned wordBits) {
  while (!record.empty()) {
    const std::size_t end = record.find('\n');
    const Bitmap bitmap = BitmapOf(record.substr(0, end));
    record.remove_prefix(end == npos ? record.size() : end + 1);
    if (bitmap.name == "PROP")
      ReadBitmap(bitmap.words, wordBits, props);
    else if (bitmap.name == "KEY")
      anyKey = ReadBitmap(bitmap.words, wordBits, keys);
    else if (bitmap.name == "REL")
      ReadBitmap(bitmap.words, wordBits, rels);
    else if (bitmap.name == "ABS")
      ReadBitmap(bitmap.words, wordBits, abss);
  }
}

bool Capabilities::HasWideWord(std::string_view line) {
  bool wide = false;
  listtext::ForEachWord(BitmapOf(line).words, [&wide](std::string_view word) { wide = wide || word.size() > 8; });
  return wide;
}
