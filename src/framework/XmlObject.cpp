#include "framework/XmlObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include <pugixml.hpp>

#include "framework/NorvError.h"
#include "framework/xmldef.h"

namespace {

constexpr int maximumDepth = 1000;

[[noreturn]] void ThrowInvalid(const char* description, std::ptrdiff_t offset) {
  throw NorvError("Invalid XML", std::string(description) + " at offset " + std::to_string(offset), "");
}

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

bool IsXmlNameOfAnyCharacters(const std::string& name) {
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

// The name with every character that may not stand where it does (and every byte that is no
// UTF-8) replaced by '_'; one that may follow but not begin a name keeps its place behind a '_'.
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

// Raises "Invalid XML" at the first byte of the text that is no character of XML 1.0 in UTF-8;
// returns whether every byte is ASCII.
bool CheckCharacters(const std::string& text) {
  bool ascii = true;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p != end;) {
    // Eight bytes at a time while they are all printable ASCII, as nearly all of a text is.
    constexpr std::uint64_t high = 0x8080808080808080u, blanks = 0x2020202020202020u;
    std::uint64_t word;
    if (end - p >= 8 && (std::memcpy(&word, p, 8), ((word | (word - blanks)) & high) == 0)) {
      p += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte < 0x80) {
      ++p;
      continue;
    }
    unsigned long code;
    const std::size_t length = DecodeUtf8(p, end, code);
    if (length == 0) ThrowInvalid("Invalid UTF-8", p - begin);
    if (!IsXmlChar(code)) ThrowInvalid(code == 0 ? "Null character" : "Invalid character", p - begin);
    ascii &= code < 0x80;
    p += length;
  }
  return ascii;
}

void AppendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Resolves the reference at p ("&...;") into out and returns the byte after it, or null when
// it is no reference XML knows.
const char* AppendReference(std::string& out, const char* p) {
  static const struct {
    const char* name;
    char c;
  } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
  ++p;
  if (*p != '#') {
    for (const auto& entity : entities) {
      const std::size_t length = std::strlen(entity.name);
      if (std::strncmp(p, entity.name, length) == 0) {
        out += entity.c;
        return p + length;
      }
    }
    return nullptr;
  }
  ++p;
  const bool hex = *p == 'x';
  if (hex) ++p;
  unsigned long code = 0;
  const char* digits = p;
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (hex && *p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (hex && *p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else
      break;
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    if (code > 0x10FFFF) return nullptr;
  }
  if (p == digits || *p != ';' || !IsXmlChar(code)) return nullptr;
  AppendUtf8(out, code);
  return p + 1;
}

// pugixml leaves unknown references and a bare '<' in attribute values alone; XML refuses
// both, so the text is decoded here. Returns the offending byte, or null when all is well.
template <bool inAttribute>
const char* AppendDecoded(std::string& out, const char* text) {
  for (;;) {
    const char* p = text;
    while (*p != '\0' && *p != '&' && (!inAttribute || *p != '<')) ++p;
    out.append(text, static_cast<std::size_t>(p - text));
    if (*p == '\0') return nullptr;
    text = *p == '&' ? AppendReference(out, p) : nullptr;
    if (text == nullptr) return p;
  }
}

// Byte classes of the direct reader, looked up once per byte.
enum : unsigned char {
  space = 1,
  nameStart = 2,
  nameChar = 4,
  valueStop = 8,   // ends a plain run in an attribute value
  textStop = 16,   // ends a plain run of text
};

// The tables are constant-initialised: other units parse and write XML during their own static
// initialisation, before any dynamic initialiser of this unit may have run.
struct ByteClasses {
  unsigned char of[256] = {};

  constexpr ByteClasses() {
    for (unsigned char c : {' ', '\t', '\n', '\r'}) of[c] |= space;
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80)
        of[c] |= nameStart | nameChar;
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') of[c] |= nameChar;
    }
    for (unsigned char c : {'\0', '"', '\'', '<', '&', '\t', '\n', '\r'}) of[c] |= valueStop;
    for (unsigned char c : {'\0', '<', '&', '\r'}) of[c] |= textStop;
  }

  constexpr bool Is(char c, unsigned char kind) const { return (of[static_cast<unsigned char>(c)] & kind) != 0; }
};
constexpr ByteClasses byteClasses;

bool IsSpace(char c) { return byteClasses.Is(c, space); }
bool IsNameStart(char c) { return byteClasses.Is(c, nameStart); }
bool IsNameChar(char c) { return byteClasses.Is(c, nameChar); }

// Names of ASCII letters, digits and punctuation are judged by the byte classes alone.
bool IsXmlName(const std::string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  bool ascii = true;
  for (char c : name) {
    if (!IsNameChar(c)) return false;
    ascii &= static_cast<unsigned char>(c) < 0x80;
  }
  return ascii || IsXmlNameOfAnyCharacters(name);
}

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// The first byte at or after p of the kind (or, with out, not of it); unrolled as runs are long.
template <unsigned char kind, bool out>
const char* Find(const char* p) {
  for (;; p += 4) {
    if (byteClasses.Is(p[0], kind) != out) return p;
    if (byteClasses.Is(p[1], kind) != out) return p + 1;
    if (byteClasses.Is(p[2], kind) != out) return p + 2;
    if (byteClasses.Is(p[3], kind) != out) return p + 3;
  }
}

// p is at a name start.
const char* SkipName(const char* p) { return Find<nameChar, true>(p + 1); }

// One attribute of a start tag as it stands in the text.
struct AttributeSpan {
  const char* name;
  std::size_t nameLength;
  const char* value;
  std::size_t valueLength;
  bool plain;  // nothing to resolve: no reference, tab or line feed
};

// Scans name="value" at p; false when it is not plain XML.
bool ScanAttribute(const char*& p, AttributeSpan& span) {
  span.name = p;
  p = SkipName(p);
  span.nameLength = static_cast<std::size_t>(p - span.name);
  p = SkipSpace(p);
  if (*p != '=') return false;
  p = SkipSpace(p + 1);
  const char quote = *p;
  if (quote != '"' && quote != '\'') return false;
  span.value = ++p;
  span.plain = true;
  for (;; ++p) {
    p = Find<valueStop, false>(p);
    if (*p == quote) break;
    if (*p == '"' || *p == '\'') continue;
    if (*p == '\0' || *p == '<' || *p == '\r') return false;
    span.plain = false;
  }
  span.valueLength = static_cast<std::size_t>(p - span.value);
  ++p;
  return true;
}

// Resolves references and reads tabs and line feeds as blanks, as XML reads attribute values.
bool DecodeValue(std::string& out, const char* p, const char* end) {
  while (p != end) {
    if (*p == '&') {
      p = AppendReference(out, p);
      if (p == nullptr) return false;
    } else if (*p == '\t' || *p == '\n') {
      out += ' ';
      ++p;
    } else {
      const char* run = p;
      while (p != end && *p != '&' && *p != '\t' && *p != '\n') ++p;
      out.append(run, static_cast<std::size_t>(p - run));
    }
  }
  return true;
}

// Names are compared only when a cheap signature repeats, and sorted when there are many,
// so that no text costs quadratic time.
bool HasDuplicateNames(const std::vector<std::pair<std::string, std::string>>& attributes) {
  const std::size_t count = attributes.size();
  if (count <= 32) {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& name = attributes[i].first;
      const std::uint64_t signature =
          std::uint64_t{1} << ((name.size() * 7 + (name.empty() ? 0 : static_cast<unsigned char>(name.back()))) & 63);
      if ((seen & signature) != 0)
        for (std::size_t j = 0; j < i; ++j)
          if (attributes[j].first == name) return true;
      seen |= signature;
    }
    return false;
  }
  std::vector<const std::string*> names;
  names.reserve(count);
  for (const auto& attribute : attributes) names.push_back(&attribute.first);
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  return std::adjacent_find(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
           return *a == *b;
         }) != names.end();
}

// What replaces a byte in written text; a byte without a replacement is kept.
struct Reference {
  char text[7] = {};
  unsigned char size = 0;
  bool replaces = false;
  bool sequence = false;  // begins a UTF-8 sequence, checked where it stands
};

// What stands in written text for what XML 1.0 cannot carry.
constexpr char replacementCharacter[] = "\xEF\xBF\xBD";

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

// Writes through a cursor into a string grown ahead of the writes, cut to length at the end.
class TextWriter {
 public:
  explicit TextWriter(std::size_t expected) : text_(expected, '\0'), cursor_(&text_[0]), limit_(cursor_ + expected) {}

  void Put(char c) {
    Room(1);
    *cursor_++ = c;
  }
  void Put(const char* text, std::size_t size) {
    Room(size);
    std::memcpy(cursor_, text, size);
    cursor_ += size;
  }
  void Put(const std::string& text) { Put(text.data(), text.size()); }

  // ' name="value"', with the room for all but references taken at once.
  void PutAttribute(const std::string& name, const std::string& value) {
    Room(name.size() + value.size() + 4);
    *cursor_++ = ' ';
    std::memcpy(cursor_, name.data(), name.size());
    cursor_ += name.size();
    *cursor_++ = '=';
    *cursor_++ = '"';
    PutEscaped(value, attributeReferences);
    Put('"');  // references may have used the room
  }

  void PutEscaped(const std::string& text, const ReferenceTable& table) {
    // Every table replaces the NUL, so the terminator ends the scan without a bound check.
    const char* p = text.c_str();
    const char* const end = p + text.size();
    for (;;) {
      const char* run = p;
      p = table.FindReplaced(p);
      Put(run, static_cast<std::size_t>(p - run));
      if (p == end) return;
      const Reference& reference = table.entry[static_cast<unsigned char>(*p)];
      if (reference.sequence) {
        unsigned long code;
        const std::size_t length = DecodeUtf8(p, end, code);
        if (length != 0 && IsXmlChar(code)) {
          Put(p, length);
          p += length;
        } else {
          // A character XML does not allow goes whole, a byte that is no UTF-8 alone.
          Put(replacementCharacter, sizeof replacementCharacter - 1);
          p += length != 0 ? length : 1;
        }
        continue;
      }
      ++p;
      Put(reference.text, reference.size);
    }
  }

  std::string Finish() {
    text_.resize(static_cast<std::size_t>(cursor_ - &text_[0]));
    return std::move(text_);
  }

 private:
  void Room(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) >= size) return;
    const std::size_t used = static_cast<std::size_t>(cursor_ - &text_[0]);
    text_.resize(std::max(text_.size() * 2, used + size));
    cursor_ = &text_[0] + used;
    limit_ = &text_[0] + text_.size();
  }

  std::string text_;
  char* cursor_;
  char* limit_;
};

void PutContent(TextWriter& out, const std::string& content) {
  const bool blank = std::all_of(content.begin(), content.end(), IsSpace);
  out.PutEscaped(content, blank ? blankContentReferences : contentReferences);
}

// A renamed attribute must not repeat a name: the names that need no change come first.
void PutAttributes(TextWriter& out, const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::set<std::string> names;
  for (const auto& attribute : attributes)
    if (IsXmlName(attribute.first)) names.insert(attribute.first);
  for (const auto& attribute : attributes) {
    if (IsXmlName(attribute.first))
      out.PutAttribute(attribute.first, attribute.second);
    else if (std::string name = XmlNameOf(attribute.first); names.insert(name).second)
      out.PutAttribute(name, attribute.second);
  }
}

std::size_t EstimateSize(const XmlObject& object) {
  std::size_t size = object.GetContent().size() + 2 * object.GetTag().size() + 5;
  for (const auto& attribute : object.GetAttributes()) size += attribute.first.size() + attribute.second.size() + 4;
  for (const XmlObject& child : object.GetChildren()) size += EstimateSize(child);
  return size;
}

void Write(TextWriter& out, const XmlObject& object) {
  const std::string& tag = object.GetTag();
  if (tag.empty()) {
    PutContent(out, object.GetContent());
    for (const XmlObject& child : object.GetChildren()) Write(out, child);
    return;
  }
  const bool odd = object.HasOddNames();
  std::string renamed;
  const std::string& name = !odd || IsXmlName(tag) ? tag : (renamed = XmlNameOf(tag));
  out.Put('<');
  out.Put(name);
  if (odd)
    PutAttributes(out, object.GetAttributes());
  else
    for (const auto& attribute : object.GetAttributes()) out.PutAttribute(attribute.first, attribute.second);
  if (object.GetContent().empty() && object.GetChildren().empty()) {
    out.Put("/>", 2);
    return;
  }
  out.Put('>');
  PutContent(out, object.GetContent());
  for (const XmlObject& child : object.GetChildren()) Write(out, child);
  out.Put("</", 2);
  out.Put(name);
  out.Put('>');
}

// "@name='value'" or "@name=\"value\""; an empty condition matches every element.
struct Condition {
  std::string name;
  std::string value;
  bool any = true;

  explicit Condition(const std::string& text) {
    if (text.empty()) return;
    const std::size_t equals = text.find('=');
    const bool wellFormed = text.size() >= 5 && text[0] == '@' && equals != std::string::npos && equals > 1 &&
                            equals + 2 < text.size() && (text[equals + 1] == '\'' || text[equals + 1] == '"') &&
                            text.back() == text[equals + 1];
    if (!wellFormed) throw NorvError("Invalid condition", text, "");
    any = false;
    name = text.substr(1, equals - 1);
    value = text.substr(equals + 2, text.size() - equals - 3);
  }

  bool Matches(const XmlObject& object) const {
    return any || (object.HasAttribute(name) && object.GetAttributeValue(name, "") == value);
  }
};

const XmlObject* FindFirst(const XmlObject& object, const std::string& tag, const Condition& condition) {
  for (const XmlObject& child : object.GetChildren()) {
    if (child.GetTag() == tag && condition.Matches(child)) return &child;
    if (const XmlObject* found = FindFirst(child, tag, condition)) return found;
  }
  return nullptr;
}

void FindAll(XmlObject& object, const std::string& tag, std::vector<XmlObject*>& found) {
  for (XmlObject& child : object.GetChildren()) {
    if (child.GetTag() == tag) found.push_back(&child);
    FindAll(child, tag, found);
  }
}

}  // namespace

// Elements, attributes, text and references without carriage returns: the form of replies and
// commands, read in one pass without recursion, so that the nesting limit needs no stack.
// Refuses anything else (comments, CDATA, errors, ...), which pugixml then reads or words as
// the error; what both accept they read alike.
class XmlObject::PlainReader {
 public:
  // An ASCII text's names are XML names once scanned: only other names are checked whole.
  explicit PlainReader(bool ascii) : checkNames_(!ascii) {
    // Room for what replies and commands hold, taken once.
    open_.reserve(16);
    spans_.reserve(16);
  }

  // p follows the root's '<'.
  bool Read(const char*& p, XmlObject& root) {
    open_.clear();
    XmlObject* next = &root;  // the element whose start tag is at p
    for (;;) {
      if (next != nullptr) {
        if (open_.size() == maximumDepth) return false;
        bool empty = false;
        if (!ReadStartTag(p, *next, empty)) return false;
        if (empty && open_.empty()) return true;
        if (!empty) open_.push_back(next);
        next = nullptr;
      }
      // Children are added only to the innermost open element, so the pointers to the
      // elements that enclose it stay valid.
      XmlObject& element = *open_.back();
      if (!ReadText(p, element)) return false;
      if (p[1] == '/') {
        const char* q = p + 2;
        const std::string& tag = element.tag_;
        if (std::strncmp(q, tag.c_str(), tag.size()) != 0 || IsNameChar(q[tag.size()])) return false;
        q = SkipSpace(q + tag.size());
        if (*q != '>') return false;
        p = q + 1;
        open_.pop_back();
        if (open_.empty()) return true;
        continue;
      }
      if (!IsNameStart(p[1])) return false;
      ++p;
      // A parent mostly has a few children; room for four spares the first regrowths.
      if (element.children_.empty()) element.children_.reserve(4);
      element.children_.emplace_back();
      next = &element.children_.back();
    }
  }

 private:
  // Name and attributes; p ends after the '>' or "/>".
  bool ReadStartTag(const char*& p, XmlObject& element, bool& empty) {
    const char* name = p;
    p = SkipName(p);
    element.tag_.assign(name, static_cast<std::size_t>(p - name));
    if (checkNames_ && !IsXmlName(element.tag_)) return false;
    // The attributes are gathered first, so that their vector is allocated once, to size.
    spans_.clear();
    for (;;) {
      const char* afterPrevious = p;
      p = SkipSpace(p);
      if (*p == '/' || *p == '>') break;
      if (p == afterPrevious || !IsNameStart(*p)) return false;
      spans_.emplace_back();
      if (!ScanAttribute(p, spans_.back())) return false;
    }
    auto& attributes = element.attributes_;
    attributes.reserve(spans_.size());
    for (const AttributeSpan& span : spans_) {
      if (span.plain) {
        attributes.emplace_back(std::piecewise_construct, std::forward_as_tuple(span.name, span.nameLength),
                                std::forward_as_tuple(span.value, span.valueLength));
      } else {
        attributes.emplace_back(std::piecewise_construct, std::forward_as_tuple(span.name, span.nameLength),
                                std::forward_as_tuple());
        if (!DecodeValue(attributes.back().second, span.value, span.value + span.valueLength)) return false;
      }
      if (checkNames_ && !IsXmlName(attributes.back().first)) return false;
    }
    if (HasDuplicateNames(attributes)) return false;
    empty = *p == '/';
    if (empty) {
      if (p[1] != '>') return false;
      ++p;
    }
    ++p;
    return true;
  }

  // The text up to the next '<', at which p then stands.
  static bool ReadText(const char*& p, XmlObject& element) {
    const char* text = p;
    bool reference = false;
    for (;; ++p) {
      p = Find<textStop, false>(p);
      if (*p != '&') break;
      reference = true;
    }
    if (*p != '<') return false;
    if (std::string_view(text, static_cast<std::size_t>(p - text)).find("]]>") != std::string_view::npos) return false;
    const bool blank = std::all_of(text, p, IsSpace);
    // Only white space is layout, unless it is all an element holds.
    if (text != p && (!blank || (element.children_.empty() && p[1] == '/'))) {
      std::string& content = element.content_;
      const char* q = text;
      for (const void* amp; reference && (amp = std::memchr(q, '&', static_cast<std::size_t>(p - q))) != nullptr;) {
        content.append(q, static_cast<std::size_t>(static_cast<const char*>(amp) - q));
        q = AppendReference(content, static_cast<const char*>(amp));
        if (q == nullptr) return false;
      }
      content.append(q, static_cast<std::size_t>(p - q));
    }
    return true;
  }

  const bool checkNames_;
  std::vector<XmlObject*> open_;      // from the root to the innermost element being read
  std::vector<AttributeSpan> spans_;  // of the start tag being read
};

XmlObject::XmlObject(const std::string& text) {
  const bool ascii = CheckCharacters(text);
  // Replies and commands are plain XML, read directly; pugixml takes everything else.
  const char* p = SkipSpace(text.c_str());
  if (*p == '<' && IsNameStart(p[1])) {
    ++p;
    XmlObject plain;
    if (PlainReader(ascii).Read(p, plain) && *SkipSpace(p) == '\0') {
      *this = std::move(plain);
      return;
    }
  }
  pugi::xml_document document;
  // A fragment keeps text outside the root visible, so stray text can be refused below; a
  // text-only element keeps white space that is all its content.
  const unsigned int options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment |
                               pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) ThrowInvalid(result.description(), result.offset);
  pugi::xml_node root;
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    const pugi::xml_node_type type = node.type();
    if (type == pugi::node_element) {
      if (root) ThrowInvalid("More than one document element", node.offset_debug());
      root = node;
    } else if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      ThrowInvalid("Text outside the document element", node.offset_debug());
    }
  }
  if (!root) {
    pugi::xml_parse_result missing;
    missing.status = pugi::status_no_document_element;
    ThrowInvalid(missing.description(), static_cast<std::ptrdiff_t>(text.size()));
  }
  Read(root);
}

void XmlObject::Read(const pugi::xml_node& root) {
  // Without recursion, as a hostile text may nest far beyond the limit and a host's thread may
  // have a small stack. Depth first in document order, so the first fault is the one named.
  struct Pending {
    XmlObject* element;
    pugi::xml_node node;
    int depth;
  };
  std::vector<Pending> pending{{this, root, 1}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (next.depth > maximumDepth) ThrowInvalid("Elements nested too deeply", next.node.offset_debug());
    XmlObject& element = *next.element;
    element.ReadElement(next.node);
    // The children exist at their final places before they are read, so the pointers hold.
    std::size_t child = element.children_.size();
    for (pugi::xml_node node = next.node.last_child(); node; node = node.previous_sibling())
      if (node.type() == pugi::node_element) pending.push_back({&element.children_[--child], node, next.depth + 1});
  }
}

void XmlObject::ReadElement(const pugi::xml_node& node) {
  tag_ = node.name();
  if (!IsXmlName(tag_)) ThrowInvalid("Invalid name", node.offset_debug());
  std::size_t attributeCount = 0;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) ++attributeCount;
  attributes_.reserve(attributeCount);
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    attributes_.emplace_back(std::piecewise_construct, std::forward_as_tuple(a.name()), std::forward_as_tuple());
    if (!IsXmlName(attributes_.back().first)) ThrowInvalid("Invalid name", node.offset_debug());
    const char* value = a.value();
    if (const char* bad = AppendDecoded<true>(attributes_.back().second, value))
      ThrowInvalid(*bad == '&' ? "Invalid reference" : "Invalid character in attribute value", node.offset_debug());
  }
  if (HasDuplicateNames(attributes_)) ThrowInvalid("Duplicate attribute", node.offset_debug());
  std::size_t elementCount = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_element) {
      ++elementCount;
    } else if (type == pugi::node_pcdata) {
      const char* text = child.value();
      if (const char* end = std::strstr(text, "]]>"))
        ThrowInvalid("CDATA end in text", child.offset_debug() + (end - text));
      if (const char* bad = AppendDecoded<false>(content_, text))
        ThrowInvalid("Invalid reference", child.offset_debug() + (bad - text));
    } else if (type == pugi::node_cdata) {
      content_ += child.value();
    }
  }
  children_.resize(elementCount);
}

void XmlObject::SetTag(const std::string& tag) {
  tag_ = tag;
  oddNames_ |= !tag.empty() && !IsXmlName(tag);
}

void XmlObject::SetAttribute(const std::string& name, const std::string& value) {
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  oddNames_ |= !IsXmlName(name);
  attributes_.emplace_back(name, value);
}

std::string XmlObject::GetAttributeValue(const std::string& name, const std::string& defaultValue) const {
  for (const auto& attribute : attributes_)
    if (attribute.first == name) return attribute.second;
  return defaultValue;
}

bool XmlObject::HasAttribute(const std::string& name) const {
  for (const auto& attribute : attributes_)
    if (attribute.first == name) return true;
  return false;
}

void XmlObject::AddProperty(const std::string& name, const std::string& caption, const std::string& value,
                            unsigned int flags) {
  XmlObject property;
  property.SetTag(xmldef::property);
  property.SetAttribute(xmldef::name, name);
  property.SetAttribute(xmldef::caption, caption);
  property.SetAttribute(xmldef::value, value);
  if (flags != 0) property.SetAttribute("flags", std::to_string(flags));
  children_.push_back(std::move(property));
}

const XmlObject* XmlObject::FindFirstMatch(const std::string& tag, const std::string& condition) const {
  return FindFirst(*this, tag, Condition(condition));
}

XmlObject* XmlObject::FindFirstMatch(const std::string& tag, const std::string& condition) {
  return const_cast<XmlObject*>(static_cast<const XmlObject*>(this)->FindFirstMatch(tag, condition));
}

std::vector<XmlObject*> XmlObject::FindObjects(const std::string& tag) {
  std::vector<XmlObject*> found;
  FindAll(*this, tag, found);
  return found;
}

std::string XmlObject::GetXmlString() const {
  TextWriter out(EstimateSize(*this));
  Write(out, *this);
  return out.Finish();
}

std::string FormatInteger(long long value, int base) {
  if (base < 2 || base > 36) throw std::invalid_argument("FormatInteger: base " + std::to_string(base));
  // Work in unsigned so that the most negative value has a magnitude.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char digits[66];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(base)];
    magnitude /= static_cast<unsigned>(base);
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string(p, end);
}
