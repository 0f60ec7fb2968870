#include "mouse/InputDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/mousexml.h"

namespace {

// Event codes and properties of the kernel's input ABI.
constexpr unsigned REL_X = 0x00, REL_Y = 0x01;
constexpr unsigned ABS_X = 0x00, ABS_Y = 0x01;
constexpr unsigned KEY_Q = 16, KEY_M = 50;  // the lowest and highest letter key
constexpr unsigned BTN_LEFT = 0x110, BTN_JOYSTICK = 0x120, BTN_GAMEPAD = 0x130;
constexpr unsigned BTN_TOOL_PEN = 0x140, BTN_TOOL_FINGER = 0x145, BTN_TOUCH = 0x14a, BTN_STYLUS = 0x14b;
constexpr unsigned INPUT_PROP_DIRECT = 1, INPUT_PROP_POINTING_STICK = 5, INPUT_PROP_ACCELEROMETER = 6;

constexpr unsigned BUS_USB = 0x03, BUS_BLUETOOTH = 0x05, BUS_VIRTUAL = 0x06, BUS_I8042 = 0x11, BUS_I2C = 0x18,
                   BUS_HOST = 0x19, BUS_SPI = 0x1C;

// The `size` characters from `at`, known to lie inside the text: no bounds check, no exception
// path on the way of every line.
std::string_view Part(std::string_view text, std::size_t at, std::size_t size) { return {text.data() + at, size}; }

// Against a literal of known length, which the compiler compares in a few loads: called for
// nearly every line of the list.
template <std::size_t size>
bool StartsWith(std::string_view text, const char (&start)[size]) {
  return text.size() >= size - 1 && std::memcmp(text.data(), start, size - 1) == 0;
}

// A digit's value, -1 for any other character: a table, since every bitmap byte is looked up.
struct HexDigits {
  signed char value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
  }
};
constexpr HexDigits hexDigits;

int HexDigit(char c) { return hexDigits.value[static_cast<unsigned char>(c)]; }

// The low 64 bits of a hexadecimal word; other characters count as nothing.
std::uint64_t HexWord(std::string_view word) {
  std::uint64_t value = 0;
  for (char c : word) {
    const int digit = HexDigit(c);
    if (digit >= 0) value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// Eight bytes of the text at once, the first in the low bits where the machine is little-endian;
// the word-at-a-time readings below rely on that order and are left out elsewhere.
constexpr bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

std::uint64_t Load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// 0x80 in each byte equal to `c`, 0 in the others: exact, no borrow spills into a neighbour.
std::uint64_t BytesEqual(std::uint64_t bytes, char c) {
  const std::uint64_t x = bytes ^ ones * static_cast<unsigned char>(c);
  return ~(((x & ~highs) + ~highs) | x | ~highs);
}

// Bit i set when p[i] is `c`, for the 64 bytes from p.
std::uint64_t BytesIn64(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t found = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    found |= std::uint64_t{hits} << (16 * part);
  }
  return found;
#else
  std::uint64_t found = 0;
  for (int i = 0; i < 64; ++i) found |= std::uint64_t{p[i] == c} << i;
  return found;
#endif
}

// Where the word that ends at `end` starts: after the blank before it, or at the start.
std::size_t WordStart(std::string_view text, std::size_t end) {
  // Eight bytes at a time while they hold no blank: the words of a key bitmap run to 16 digits.
  for (; littleEndian && end >= 8; end -= 8) {
    const std::uint64_t blanks = BytesEqual(Load8(text.data() + end - 8), ' ');
    if (blanks != 0) return end - 8 + static_cast<std::size_t>(63 - __builtin_clzll(blanks)) / 8 + 1;
  }
  while (end > 0 && text[end - 1] != ' ') --end;
  return end;
}

// The same, the word's value read on the way back into `value`: one pass over it, not two.
// As HexWord, its low 64 bits, other characters counting as nothing.
std::size_t HexWordBefore(std::string_view text, std::size_t end, std::uint64_t& value) {
  value = 0;
  for (unsigned shift = 0; end > 0 && text[end - 1] != ' '; --end) {
    const int digit = HexDigit(text[end - 1]);
    if (digit < 0 || shift == 64) continue;
    value |= std::uint64_t{static_cast<unsigned>(digit)} << shift;
    shift += 4;
  }
  return end;
}

// The words of the key bitmap that hold the codes looked at, for words of 32 and of 64 bits:
// bit i stands for word i counted from the right end.
constexpr unsigned WordsOf32(std::initializer_list<unsigned> codes) {
  unsigned words = 0;
  for (unsigned code : codes) words |= 1u << code / 32;
  return words;
}
constexpr unsigned WordsOf64(std::initializer_list<unsigned> codes) {
  unsigned words = 0;
  for (unsigned code : codes) words |= 1u << code / 64;
  return words;
}

// Where a key bitmap starts in its line. Bytes before it, of the line or of the list, may be
// read with it and are masked off.
constexpr std::size_t keysFrom = sizeof "B: KEY=" - 1;

// The words of a key bitmap that hold a code looked at, as numbers. The words are separated by
// blanks, the most significant first, so they are counted from the right end; the others are
// only stepped over.
struct KeyWords {
  static constexpr unsigned wanted32 = WordsOf32({KEY_Q, KEY_M, BTN_LEFT, BTN_JOYSTICK, BTN_GAMEPAD, BTN_TOOL_PEN,
                                                  BTN_STYLUS, BTN_TOOL_FINGER, BTN_TOUCH}),
                            wanted64 = WordsOf64({KEY_Q, KEY_M, BTN_LEFT, BTN_JOYSTICK, BTN_GAMEPAD, BTN_TOOL_PEN,
                                                  BTN_STYLUS, BTN_TOOL_FINGER, BTN_TOUCH});
  // Only the wanted words below `words` are set: no time goes into clearing the others.
  std::uint64_t word[11];  // up to the word of BTN_STYLUS on a 32-bit kernel
  unsigned words = 0;

  // The bitmap of a "B: KEY=" line, from keysFrom on, with `before` bytes of the list before the
  // line. Only the words of 64-bit kernels when the width is known to be 64 already.
  KeyWords(std::string_view line, std::size_t before, bool wide) {
    const unsigned wanted = wide ? wanted64 : wanted32 | wanted64;
#if defined(__SSE2__)
    if (line.size() - keysFrom <= 64 && before + line.size() >= 64) {  // the 64 bytes it ends with lie in the list
      ReadShort(line, wanted);
      return;
    }
#else
    (void)before;
#endif
    const std::string_view text = Part(line, keysFrom, line.size() - keysFrom);
    std::size_t end = text.size();
    while (wanted >> words != 0) {
      const bool asked = wanted >> words & 1;
      std::uint64_t value = 0;
      const std::size_t start = asked ? HexWordBefore(text, end, value) : WordStart(text, end);
      if (start < end) {  // blanks side by side part no word
        if (asked) word[words] = value;
        ++words;
      }
      if (start == 0) return;
      end = start - 1;
    }
  }
#if defined(__SSE2__)
  // A bitmap of up to 64 bytes, its blanks found first, as the bits of one number, in four loads
  // that may start before the line: the words' places then follow one from another in a few
  // operations, where a search for each blank had to wait for the one before it.
  void ReadShort(std::string_view line, unsigned wanted) {
    const std::size_t end = line.size(), window = end - 64;  // where bit 0 stands; wraps below 0
    // Bit i: a blank at window + i, or a byte before the bitmap.
    std::uint64_t blanks = BytesIn64(line.data() + end - 64, ' ');
    blanks |= (std::uint64_t{1} << (keysFrom - window)) - 1;  // a shift below 64: the bitmap has a byte
    for (unsigned at = 64; wanted >> words != 0;) {  // `at`: where the next word ends
      const std::uint64_t left = at == 64 ? blanks : blanks & ((std::uint64_t{1} << at) - 1);
      const unsigned start = left != 0 ? 64 - static_cast<unsigned>(__builtin_clzll(left)) : 0;
      if (start < at) {  // blanks side by side part no word
        if (wanted >> words & 1) word[words] = HexWord(Part(line, window + start, at - start));
        ++words;
      }
      if (window + start <= keysFrom) return;
      at = start - 1;
    }
  }
#endif

  // The word at `index`, 0 past the bitmap's left end.
  std::uint64_t Word(unsigned index) const { return index < words ? word[index] : 0; }
  // Bit `code` of the bitmap, when its words have `wordBits` bits; a word of a 32-bit kernel
  // keeps its low eight digits, as the kernel's long does.
  bool Has(unsigned code, unsigned wordBits) const { return (Word(code / wordBits) >> code % wordBits & 1) != 0; }
  // The bitmap's lowest 64 bits.
  std::uint64_t Low(unsigned wordBits) const {
    return wordBits == 64 ? Word(0) : (Word(0) & 0xffffffffu) | Word(1) << 32;
  }
};

#if defined(__SSE2__)
__m128i Load4(const char* p) {
  std::uint32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return _mm_cvtsi32_si128(static_cast<int>(bytes));
}
#endif

// The numbers of four words of four hexadecimal digits each, starting at `words`, into
// `values`; false when a byte is no such digit. All 16 digits at once: a look-up per digit
// cost more than the rest of the line they are on.
bool Hex4Words(const char* const words[4], unsigned values[4]) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(words[0]), Load4(words[1])),
                                           _mm_unpacklo_epi32(Load4(words[2]), Load4(words[3])));
  const auto in = [](__m128i b, char low, char high) {  // bytes from 0x80 up are negative: never in
    return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(b, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  const __m128i letters = in(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'f');
  if (_mm_movemask_epi8(_mm_or_si128(in(bytes, '0', '9'), letters)) != 0xffff) return false;
  const __m128i nibbles =
      _mm_add_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x0f)), _mm_and_si128(letters, _mm_set1_epi8(9)));
  // The first digit of each pair, then of each pair of pairs, is the higher.
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00ff)), 4),
                                     _mm_srli_epi16(nibbles, 8));
  const __m128i quads = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xffff)), 8),
                                     _mm_srli_epi32(pairs, 16));
  alignas(16) std::uint32_t read[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(read), quads);
  for (int i = 0; i < 4; ++i) values[i] = read[i];
  return true;
#else
  (void)words;
  (void)values;
  return false;
#endif
}

// Set bits, counted without a call: the baseline x86-64 has no popcnt instruction.
unsigned CountBits(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<unsigned>(bits * 0x0101010101010101u >> 56);
}

bool HasLetterKeys(std::uint64_t lowKeys) {
  // Q..P (16-25), A..L (30-38) and Z..M (44-50): a keyboard has most of them, a remote few.
  constexpr std::uint64_t letters = 0x3ffull << 16 | 0x1ffull << 30 | 0x7full << 44;
  return CountBits(lowKeys & letters) > 13;
}

// The low bits of a bitmap's last word, which hold every property and axis looked at.
std::uint8_t LowBits(std::string_view bitmap) {
  std::uint64_t last = 0;
  HexWordBefore(bitmap, bitmap.size(), last);
  return static_cast<std::uint8_t>(last);
}

bool Has(std::uint8_t lowBits, unsigned code) { return (lowBits >> code & 1) != 0; }

// The value after "<field>=" in a line's text; without the quotes the kernel puts around
// names when `quoted`.
template <std::size_t size>
std::string_view Value(std::string_view line, const char (&field)[size], bool quoted = false) {
  if (!StartsWith(line, field)) return {};
  std::string_view value = Part(line, size - 1, line.size() - (size - 1));
  if (quoted && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = Part(value, 1, value.size() - 2);
  return value;
}

// Each blank-separated word. The blanks of eight bytes are found at once, the rest byte by byte:
// a test of every byte mispredicted at the end of every word.
template <class Visit>
void ForEachWord(std::string_view text, Visit visit) {
  std::size_t start = 0, at = 0;
  for (; littleEndian && at + 8 <= text.size(); at += 8) {
    for (std::uint64_t blanks = BytesEqual(Load8(text.data() + at), ' '); blanks != 0; blanks &= blanks - 1) {
      const std::size_t blank = at + static_cast<std::size_t>(__builtin_ctzll(blanks)) / 8;
      if (blank > start) visit(Part(text, start, blank - start));
      start = blank + 1;
    }
  }
  for (; at <= text.size(); ++at) {
    if (at != text.size() && text[at] != ' ') continue;
    if (at > start) visit(Part(text, start, at - start));
    start = at + 1;
  }
}

// "/rc/rc" in the path. Sixteen places at a time, each of the six bytes compared for all of them
// at once: a byte loop, even one looking closer only at an 'r', mispredicted on every record.
bool HoldsRemoteControl(std::string_view sysfs) {
  constexpr char remote[] = "/rc/rc";
  constexpr std::size_t size = sizeof remote - 1;
#if defined(__SSE2__)
  constexpr std::size_t span = 16 + size - 1;  // the bytes sixteen places read
  if (sysfs.size() >= span) {
    const auto holdsAt = [&](std::size_t at) {
      const auto matches = [&](std::size_t i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sysfs.data() + at + i));
        return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(remote[i]));
      };
      __m128i hits = _mm_and_si128(matches(0), matches(1));
      if (_mm_movemask_epi8(hits) == 0) return false;  // "/r" is rare in a path: the rest only where it is
      for (std::size_t i = 2; i < size; ++i) hits = _mm_and_si128(hits, matches(i));
      return _mm_movemask_epi8(hits) != 0;
    };
    for (std::size_t at = 0; at + span <= sysfs.size(); at += 16)
      if (holdsAt(at)) return true;
    return holdsAt(sysfs.size() - span);  // the last places, some of them seen twice
  }
#endif
  for (std::size_t at = 0; at + size <= sysfs.size(); ++at)
    if (std::memcmp(sysfs.data() + at, remote, size) == 0) return true;
  return false;
}

template <std::size_t size>
bool IsHandler(std::string_view word, const char (&prefix)[size]) {
  if (word.size() < size || !StartsWith(word, prefix)) return false;
  for (std::size_t at = size - 1; at < word.size(); ++at)
    if (word[at] < '0' || word[at] > '9') return false;
  return true;
}

// Blanks, tabs and a carriage return only: such a line ends a record.
bool IsBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// The value without the carriage return and the blanks the line may end in.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

InputDevice::Lines::Lines(std::string_view list) : list(list) { newlines = NewlinesOf(0); }

inline std::uint64_t InputDevice::Lines::NewlinesOf(std::size_t block) const {
  const std::size_t rest = list.size() - block;
  if (rest >= 64) return BytesIn64(list.data() + block, '\n');
  // The last block, short of 64 bytes: read from a copy, so that nothing past the list is read.
  char last[64] = {};
  if (rest > 0) std::memcpy(last, list.data() + block, rest);
  return BytesIn64(last, '\n');
}

// The newlines are handed out from the block's mask, lowest first: finding one does not wait
// for the line before it.
inline bool InputDevice::Lines::Next() {
  if (next >= list.size()) return false;
  start = next;
  while (newlines == 0) {
    if (block + 64 >= list.size()) {  // a last line without a newline
      end = next = list.size();
      return true;
    }
    block += 64;
    newlines = NewlinesOf(block);
  }
  end = block + static_cast<std::size_t>(__builtin_ctzll(newlines));
  newlines &= newlines - 1;
  next = end + 1;
  return true;
}

bool InputDevice::NextRecord(Lines& lines) {
  while (lines.Next())
    if (!IsBlank(lines.Line())) return true;
  return false;
}

// The lines are read here, not by the list, so that reading one costs no call of its own.
void InputDevice::Read(Lines& lines, bool& wide) {
  // A copy of the place, kept in registers: stores to the record's fields might alias the caller's.
  Lines at = lines;
  const std::string_view list = at.List();
  std::size_t end = list.size();
  do {
    if (!ReadLine(at.Line(), at.Start(), wide)) {
      end = at.Start();
      break;
    }
  } while (at.Next());
  lines = at;
  text = Part(list, begin, end - begin);
}

inline bool InputDevice::ReadLine(std::string_view line, std::size_t before, bool& wide) {
  // Only a line of another kind can be blank: "X: " is not.
  if (line.size() < 3 || line[1] != ':' || line[2] != ' ') return !IsBlank(line);
  if (line[0] == 'B') {  // most lines; trimmed only where read, most of them are not
    ReadBitmap(line, before, wide);
    return true;
  }
  const std::string_view content = Trimmed(Part(line, 3, line.size() - 3));
  if (content.empty()) return true;  // "X:" and blanks hold no field
  switch (line[0]) {
    case 'I':
      ReadIds(content);
      break;
    case 'N':
      name = Value(content, "Name=", true);
      break;
    case 'P':
      phys = Value(content, "Phys=");
      break;
    case 'S':
      sysfs = Value(content, "Sysfs=");
      break;
    case 'U':
      uniq = Value(content, "Uniq=");
      break;
    case 'H':
      ReadHandlers(Value(content, "Handlers="));
      break;
    default:
      break;
  }
  return true;
}

inline void InputDevice::ReadIds(std::string_view ids) {
  // The kernel writes "Bus=%04x Vendor=%04x Product=%04x Version=%04x"; any other spelling
  // is read word by word.
  if (ids.size() == 46 && StartsWith(ids, "Bus=") && StartsWith(Part(ids, 9, 7), "Vendor=") &&
      StartsWith(Part(ids, 21, 8), "Product=") && StartsWith(Part(ids, 34, 8), "Version=")) {
    const char* const words[4] = {ids.data() + 4, ids.data() + 16, ids.data() + 29, ids.data() + 42};
    unsigned values[4];
    if (Hex4Words(words, values)) {
      bus = values[0];
      vendor = values[1];
      product = values[2];
      version = values[3];
      return;
    }
    bus = static_cast<unsigned>(HexWord(Part(ids, 4, 4)));
    vendor = static_cast<unsigned>(HexWord(Part(ids, 16, 4)));
    product = static_cast<unsigned>(HexWord(Part(ids, 29, 4)));
    version = static_cast<unsigned>(HexWord(Part(ids, 42, 4)));
    return;
  }
  ForEachWord(ids, [this](std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view field = word.substr(0, equals);
    const auto value = static_cast<unsigned>(HexWord(word.substr(equals + 1, 8)));
    if (field == "Bus")
      bus = value;
    else if (field == "Vendor")
      vendor = value;
    else if (field == "Product")
      product = value;
    else if (field == "Version")
      version = value;
  });
}

inline void InputDevice::ReadHandlers(std::string_view handlers) {
  ForEachWord(handlers, [this](std::string_view word) {
    if (eventHandler.empty() && IsHandler(word, "event")) eventHandler = word;
    if (mouseHandler.empty() && IsHandler(word, "mouse")) mouseHandler = word;
  });
}

inline void InputDevice::ReadBitmap(std::string_view line, std::size_t before, bool& wide) {
  // Read at once, while the line is at hand; a bitmap without a value leaves what an earlier
  // line of its kind said.
  const std::string_view content = Part(line, 3, line.size() - 3);
  if (content.empty()) return;
  std::string_view bitmap;
  switch (content[0]) {
    case 'K':
      bitmap = Trimmed(Value(content, "KEY="));
      if (!bitmap.empty()) ReadKeys(Part(line, 0, keysFrom + bitmap.size()), before, wide);
      break;
    case 'R':
      bitmap = Trimmed(Value(content, "REL="));
      if (!bitmap.empty()) rels = LowBits(bitmap);
      break;
    case 'A':
      bitmap = Trimmed(Value(content, "ABS="));
      if (!bitmap.empty()) abss = LowBits(bitmap);
      break;
    case 'P':
      bitmap = Trimmed(Value(content, "PROP="));
      if (!bitmap.empty()) props = LowBits(bitmap);
      break;
    default:
      break;
  }
  if (wide) return;
  // Every bitmap tells the word width, the ones not read as well: their words after the "=".
  if (bitmap.empty()) {
    const std::string_view trimmed = Trimmed(content);
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return;
    bitmap = trimmed.substr(equals + 1);
  }
  for (std::size_t run = 0, at = 0; !wide && at < bitmap.size(); ++at) {
    run = bitmap[at] == ' ' ? 0 : run + 1;
    wide = run > 8;
  }
}

inline void InputDevice::ReadKeys(std::string_view line, std::size_t before, bool wide) {
  const KeyWords words(line, before, wide);
  for (Keys* keys : {&keys64, &keys32}) {
    if (wide && keys == &keys32) break;  // never asked for
    const unsigned w = keys == &keys64 ? 64 : 32;
    keys->letters = HasLetterKeys(words.Low(w));
    keys->left = words.Has(BTN_LEFT, w);
    keys->joystick = words.Has(BTN_JOYSTICK, w) || words.Has(BTN_GAMEPAD, w);
    keys->pen = words.Has(BTN_TOOL_PEN, w) || words.Has(BTN_STYLUS, w);
    keys->finger = words.Has(BTN_TOOL_FINGER, w);
    keys->touch = words.Has(BTN_TOUCH, w);
  }
}

void InputDevice::Classify(unsigned wordBits) {
  const Keys& keys = wordBits == 64 ? keys64 : keys32;
  const bool absXY = Has(abss, ABS_X) && Has(abss, ABS_Y);
  if (HoldsRemoteControl(sysfs))
    kind = Kind::remoteControl;  // the kernel marks receivers as pointing sticks for mouse emulation
  else if (Has(props, INPUT_PROP_ACCELEROMETER))
    kind = Kind::accelerometer;
  else if (Has(props, INPUT_PROP_POINTING_STICK))
    kind = Kind::pointingStick;
  else if (absXY && keys.pen)
    kind = Kind::tablet;
  else if (absXY && keys.finger && !Has(props, INPUT_PROP_DIRECT))
    kind = Kind::touchpad;
  else if (absXY && (keys.touch || Has(props, INPUT_PROP_DIRECT)))
    kind = Kind::touchscreen;
  else if (absXY && keys.left)
    kind = Kind::absolutePointer;
  else if (Has(rels, REL_X) && Has(rels, REL_Y) && keys.left)
    kind = Kind::mouse;
  else if (keys.joystick)
    kind = Kind::joystick;
  else if (keys.letters)
    kind = Kind::keyboard;
  else
    kind = Kind::other;
  // Software devices; Bluetooth LE devices live under /devices/virtual/misc/uhid/ and are real.
  // Old kernels put their mouse-button emulation under /class/input/ without a physical path.
  isVirtual = bus == BUS_VIRTUAL || StartsWith(sysfs, "/devices/virtual/input/") ||
              (StartsWith(sysfs, "/class/input/") && phys.empty());
}

bool InputDevice::IsPointing() const {
  return !isVirtual && (kind == Kind::mouse || kind == Kind::touchpad || kind == Kind::pointingStick);
}

std::string_view InputDevice::PhysicalDevice() const {
  // An old kernel's "/class/input/inputN" names the input device alone, not the hardware
  // behind it: cut, every such record would look like one device.
  if (!StartsWith(sysfs, "/devices/")) return sysfs;
  const std::size_t at = sysfs.rfind("/input/input");
  if (at == std::string_view::npos || at + 12 == sysfs.size() ||
      sysfs.find_first_not_of("0123456789", at + 12) != std::string_view::npos)
    return sysfs;
  return sysfs.substr(0, at);
}

std::string InputDevice::BusName() const {
  switch (bus) {
    case BUS_USB:
      return "USB";
    case BUS_BLUETOOTH:
      return "Bluetooth";
    case BUS_VIRTUAL:
      return "virtual";
    case BUS_I8042:
      return "PS/2";
    case BUS_I2C:
      return "I2C";
    case BUS_HOST:
      return "host";
    case BUS_SPI:
      return "SPI";
    default: {
      char number[16];
      std::snprintf(number, sizeof number, "0x%02X", bus);
      return number;
    }
  }
}

const char* InputDevice::KindName(Kind kind) {
  switch (kind) {
    case Kind::remoteControl:
      return "remote control";
    case Kind::accelerometer:
      return "accelerometer";
    case Kind::pointingStick:
      return "pointing stick";
    case Kind::tablet:
      return "tablet";
    case Kind::touchpad:
      return "touchpad";
    case Kind::touchscreen:
      return "touchscreen";
    case Kind::absolutePointer:
      return "absolute pointer";
    case Kind::mouse:
      return "mouse";
    case Kind::joystick:
      return "joystick";
    case Kind::keyboard:
      return "keyboard";
    case Kind::other:
      break;
  }
  return "other";
}

const char* InputDevice::ReasonText(Reason reason) {
  switch (reason) {
    case Reason::counted:
      return "";
    case Reason::noMouseHandler:
      return "no mouse handler";
    case Reason::noPath:
      return "no isa or usb path";
    case Reason::virtualName:
      return "virtual name";
    case Reason::splitByCapitalI:
      return "split by a capital I";
    case Reason::noChunkOfItsOwn:
      break;
  }
  return "no chunk of its own";
}

XmlObject InputDevice::ToXml() const {
  XmlObject element;
  element.SetTag(mousexml::inputDevice);
  element.SetAttribute(xmldef::name, std::string(name));
  element.SetAttribute("kind", KindName(kind));
  element.SetAttribute("kindCaption", Translate(KindName(kind)));
  const std::string busName = BusName();
  element.SetAttribute("bus", busName);
  element.SetAttribute("busCaption", Translate(busName));
  element.SetAttribute("virtual", isVirtual ? "1" : "0");
  element.SetAttribute("pointing", IsPointing() ? "1" : "0");
  element.SetAttribute("event", std::string(eventHandler));
  element.SetAttribute("mouse", std::string(mouseHandler));
  element.SetAttribute("busType", Hex4(bus));
  element.SetAttribute("vendor", Hex4(vendor));
  element.SetAttribute("product", Hex4(product));
  element.SetAttribute("version", Hex4(version));
  element.SetAttribute("phys", std::string(phys));
  element.SetAttribute("sysfs", std::string(sysfs));
  element.SetAttribute("uniq", std::string(uniq));
  element.SetAttribute("usbMice", std::to_string(usbMice));
  element.SetAttribute("ps2Mice", std::to_string(ps2Mice));
  if (reason != Reason::counted) element.SetAttribute("reason", ReasonText(reason));
  return element;
}
