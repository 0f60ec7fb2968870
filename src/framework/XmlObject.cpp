#include "framework/XmlObject.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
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

// What replaces a byte in written text; a byte without a replacement is kept.
struct Reference {
  char text[7];
  unsigned char size;
  bool replaces;
};
constexpr std::size_t longestReference = 6;

struct ReferenceTable {
  Reference entry[256] = {};

  ReferenceTable(bool attribute, bool blanks) {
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
  }

  void Set(char c, const char* text) {
    Reference& reference = entry[static_cast<unsigned char>(c)];
    reference.replaces = true;
    reference.size = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(reference.text, text, reference.size);
  }
};
const ReferenceTable contentReferences(false, false);
const ReferenceTable attributeReferences(true, false);
// Content of only white space would be dropped as layout when parsed again.
const ReferenceTable blankContentReferences(false, true);

// Writes through a cursor into a string grown ahead of the writes, cut to length at the end.
class TextWriter {
 public:
  explicit TextWriter(std::size_t expected) { text_.resize(expected); }

  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void Put(const char* text, std::size_t size) {
    std::memcpy(Room(size), text, size);
    used_ += size;
  }
  void Put(const std::string& text) { Put(text.data(), text.size()); }

  void PutEscaped(const std::string& text, const ReferenceTable& table) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
      // In chunks, so that a long text never needs room for its worst case at once.
      const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), 4096);
      char* out = Room(chunk * longestReference);
      for (const char* stop = p + chunk; p != stop; ++p) {
        const Reference& reference = table.entry[static_cast<unsigned char>(*p)];
        if (!reference.replaces) {
          *out++ = *p;
        } else {
          std::memcpy(out, reference.text, longestReference);
          out += reference.size;
        }
      }
      used_ = static_cast<std::size_t>(out - &text_[0]);
    }
  }

  std::string Finish() {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  char* Room(std::size_t size) {
    if (text_.size() - used_ < size) text_.resize(std::max(text_.size() * 2, used_ + size));
    return &text_[used_];
  }

  std::string text_;
  std::size_t used_ = 0;
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void PutContent(TextWriter& out, const std::string& content) {
  const bool blank = std::all_of(content.begin(), content.end(), IsXmlSpace);
  out.PutEscaped(content, blank ? blankContentReferences : contentReferences);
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
  out.Put('<');
  out.Put(tag);
  for (const auto& attribute : object.GetAttributes()) {
    out.Put(' ');
    out.Put(attribute.first);
    out.Put("=\"", 2);
    out.PutEscaped(attribute.second, attributeReferences);
    out.Put('"');
  }
  if (object.GetContent().empty() && object.GetChildren().empty()) {
    out.Put("/>", 2);
    return;
  }
  out.Put('>');
  PutContent(out, object.GetContent());
  for (const XmlObject& child : object.GetChildren()) Write(out, child);
  out.Put("</", 2);
  out.Put(tag);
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

XmlObject::XmlObject(const std::string& text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    ThrowInvalid("Null character", static_cast<const char*>(nul) - text.data());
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
  Read(root, 1);
}

void XmlObject::Read(const pugi::xml_node& node, int depth) {
  // Reading, writing, copying and freeing recurse; a hostile text must not exhaust the stack.
  if (depth > maximumDepth) ThrowInvalid("Elements nested too deeply", node.offset_debug());
  tag_ = node.name();
  std::size_t attributeCount = 0;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) ++attributeCount;
  attributes_.reserve(attributeCount);
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    const std::size_t nameLength = std::strlen(name);
    for (const auto& earlier : attributes_)
      if (earlier.first.size() == nameLength && std::memcmp(earlier.first.data(), name, nameLength) == 0)
        ThrowInvalid("Duplicate attribute", node.offset_debug());
    attributes_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name, nameLength), std::forward_as_tuple());
    const char* value = a.value();
    if (const char* bad = AppendDecoded<true>(attributes_.back().second, value))
      ThrowInvalid(*bad == '&' ? "Invalid reference" : "Invalid character in attribute value", node.offset_debug());
  }
  std::size_t elementCount = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_element) {
      ++elementCount;
    } else if (type == pugi::node_pcdata) {
      const char* text = child.value();
      if (const char* bad = AppendDecoded<false>(content_, text))
        ThrowInvalid("Invalid reference", child.offset_debug() + (bad - text));
    } else if (type == pugi::node_cdata) {
      content_ += child.value();
    }
  }
  children_.reserve(elementCount);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    children_.emplace_back();
    children_.back().Read(child, depth + 1);
  }
}

void XmlObject::SetAttribute(const std::string& name, const std::string& value) {
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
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
