#include "framework/XmlText.h"

#include <algorithm>
#include <cstring>

namespace xmltext {
namespace {

bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence at p (p < end) and its character; 0 when the bytes are no
// shortest-form UTF-8 of a Unicode scalar value.
std::size_t DecodeUtf8(const char* p, const char* end, unsigned long& code) {
  const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return length;
}

bool IsNameStartCode(unsigned long c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCode(unsigned long c) {
  return IsNameStartCode(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What replaces a byte in written text; a byte without a replacement is kept.
struct Reference {
  char text[7] = {};
  unsigned char size = 0;
  bool replaces = false;
  bool sequence = false;  // begins a UTF-8 sequence, checked where it stands
};

// What stands in written text for what XML 1.0 cannot carry.
constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

// The tables are constant-initialised: other units write XML during their own static
// initialisation, before any dynamic initialiser of this unit may have run.
struct ReferenceTable {
  Reference entry[256] = {};

  constexpr ReferenceTable(bool attribute, bool blanks) {
    Set('&', "&amp;");
    Set('<', "&lt;");
    Set('>', "&gt;");
    Set('"', "&quot;");
    // A raw carriage return would come back as a line feed.
    Set('\r', "&#13;");
    if (attribute || blanks) {
      Set('\t', "&#9;");
      Set('\n', "&#10;");
    }
    if (blanks) Set(' ', "&#32;");
    // No text with a NUL crosses the C-string interface whole, and XML has no reference
    // for it: it is left out (only a damaged persistence file can bring one in).
    Set('\0', "");
    // Nor for the other control characters, not even as references.
    for (int c = 1; c < 0x20; ++c)
      if (c != '\t' && c != '\n' && c != '\r') Set(static_cast<char>(c), replacementCharacter);
    for (int c = 0x80; c < 0x100; ++c) {
      entry[c].replaces = true;
      entry[c].sequence = true;
    }
  }

  // The first byte at or after p that is replaced; unrolled as runs are long.
  const char* FindReplaced(const char* p) const {
    for (;; p += 4) {
      if (Replaces(p[0])) return p;
      if (Replaces(p[1])) return p + 1;
      if (Replaces(p[2])) return p + 2;
      if (Replaces(p[3])) return p + 3;
    }
  }

  bool Replaces(char c) const { return entry[static_cast<unsigned char>(c)].replaces; }

  constexpr void Set(char c, const char* text) {
    Reference& reference = entry[static_cast<unsigned char>(c)];
    reference.replaces = true;
    while (text[reference.size] != '\0') {
      reference.text[reference.size] = text[reference.size];
      ++reference.size;
    }
  }
};
constexpr ReferenceTable contentReferences(false, false);
constexpr ReferenceTable attributeReferences(true, false);
// Content of only white space would be dropped as layout when parsed again.
constexpr ReferenceTable blankContentReferences(false, true);

void PutEscaped(Writer& out, const std::string& text, const ReferenceTable& table) {
  // Every table replaces the NUL, so the terminator ends the scan without a bound check.
  const char* p = text.c_str();
  const char* const end = p + text.size();
  for (;;) {
    const char* run = p;
    p = table.FindReplaced(p);
    out.Put(run, static_cast<std::size_t>(p - run));
    if (p == end) return;
    const Reference& reference = table.entry[static_cast<unsigned char>(*p)];
    if (reference.sequence) {
      unsigned long code;
      const std::size_t length = DecodeUtf8(p, end, code);
      if (length != 0 && IsXmlChar(code)) {
        out.Put(p, length);
        p += length;
      } else {
        // A character XML does not allow goes whole, a byte that is no UTF-8 alone.
        out.Put(replacementCharacter, sizeof replacementCharacter - 1);
        p += length != 0 ? length : 1;
      }
      continue;
    }
    ++p;
    out.Put(reference.text, reference.size);
  }
}

}  // namespace

bool IsXmlName(const std::string& name) {
  const char* p = name.data();
  const char* const end = p + name.size();
  for (bool first = true; p != end; first = false) {
    unsigned long code;
    const std::size_t length = DecodeUtf8(p, end, code);
    if (length == 0 || !(first ? IsNameStartCode(code) : IsNameCode(code))) return false;
    p += length;
  }
  return !name.empty();
}

std::string XmlNameOf(const std::string& name) {
  std::string safe;
  const char* p = name.data();
  const char* const end = p + name.size();
  for (bool first = true; p != end; first = false) {
    unsigned long code = 0;
    std::size_t length = DecodeUtf8(p, end, code);
    const bool character = length != 0;
    if (!character) length = 1;
    if (character && (first ? IsNameStartCode(code) : IsNameCode(code))) {
      safe.append(p, length);
    } else if (character && first && IsNameCode(code)) {
      safe += '_';
      safe.append(p, length);
    } else {
      safe += '_';
    }
    p += length;
  }
  return safe.empty() ? "_" : safe;
}

Writer::Writer(std::size_t expected) : text_(expected, '\0'), cursor_(&text_[0]), limit_(cursor_ + expected) {}

void Writer::Put(const char* text, std::size_t size) {
  Room(size);
  std::memcpy(cursor_, text, size);
  cursor_ += size;
}

void Writer::PutAttribute(const std::string& name, const std::string& value) {
  // The room for all but references is taken at once.
  Room(name.size() + value.size() + 4);
  *cursor_++ = ' ';
  std::memcpy(cursor_, name.data(), name.size());
  cursor_ += name.size();
  *cursor_++ = '=';
  *cursor_++ = '"';
  PutEscaped(*this, value, attributeReferences);
  Put('"');  // references may have used the room
}

void Writer::PutContent(const std::string& content) {
  const bool blank = std::all_of(content.begin(), content.end(), IsSpace);
  PutEscaped(*this, content, blank ? blankContentReferences : contentReferences);
}

std::string Writer::Finish() {
  text_.resize(static_cast<std::size_t>(cursor_ - &text_[0]));
  return std::move(text_);
}

void Writer::Grow(std::size_t size) {
  const std::size_t used = static_cast<std::size_t>(cursor_ - &text_[0]);
  text_.resize(std::max(text_.size() * 2, used + size));
  cursor_ = &text_[0] + used;
  limit_ = &text_[0] + text_.size();
}

}  // namespace xmltext
