#include "framework/XmlObject.h"

#include <cstring>
#include <stdexcept>

#include <pugixml.hpp>

#include "framework/NorvError.h"
#include "framework/xmldef.h"

namespace {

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
// both, so the text is decoded here. offset is where the text starts in the document.
void AppendDecoded(std::string& out, const char* text, const char* stops, std::ptrdiff_t offset) {
  const char* run = text;
  for (const char* p = std::strpbrk(text, stops); p != nullptr; p = std::strpbrk(run, stops)) {
    out.append(run, p);
    run = *p == '&' ? AppendReference(out, p) : nullptr;
    if (run == nullptr)
      ThrowInvalid(*p == '&' ? "Invalid reference" : "Invalid character in attribute value", offset + (p - text));
  }
  out.append(run);
}

// Which bytes need a reference: 1 in content, 2 in attribute values only.
struct EscapeTable {
  unsigned char need[256] = {};
  EscapeTable() {
    for (unsigned char c : {'&', '<', '>', '"', '\r'}) need[c] = 1;
    need['\t'] = need['\n'] = 2;
  }
};
const EscapeTable escapeTable;

const char* Reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
  }
}

void AppendEscaped(std::string& out, const std::string& text, unsigned char level) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char need = escapeTable.need[static_cast<unsigned char>(data[i])];
    if (need == 0 || need > level) continue;
    out.append(data + run, i - run);
    out += Reference(data[i]);
    run = i + 1;
  }
  out.append(data + run, size - run);
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text of only white space would be dropped as layout when parsed again, so it goes as references.
void AppendContent(std::string& out, const std::string& content) {
  for (char c : content) {
    if (!IsXmlSpace(c)) {
      AppendEscaped(out, content, 1);
      return;
    }
  }
  for (char c : content) out += c == ' ' ? "&#32;" : Reference(c);
}

std::size_t EstimateSize(const XmlObject& object) {
  std::size_t size = object.GetContent().size() + 2 * object.GetTag().size() + 5;
  for (const auto& attribute : object.GetAttributes()) size += attribute.first.size() + attribute.second.size() + 4;
  for (const XmlObject& child : object.GetChildren()) size += EstimateSize(child);
  return size;
}

void Write(std::string& out, const XmlObject& object) {
  const std::string& tag = object.GetTag();
  if (tag.empty()) {
    if (!object.GetContent().empty()) AppendContent(out, object.GetContent());
    for (const XmlObject& child : object.GetChildren()) Write(out, child);
    return;
  }
  out += '<';
  out += tag;
  for (const auto& attribute : object.GetAttributes()) {
    out += ' ';
    out += attribute.first;
    out += "=\"";
    AppendEscaped(out, attribute.second, 2);
    out += '"';
  }
  if (object.GetContent().empty() && object.GetChildren().empty()) {
    out += "/>";
    return;
  }
  out += '>';
  if (!object.GetContent().empty()) AppendContent(out, object.GetContent());
  for (const XmlObject& child : object.GetChildren()) Write(out, child);
  out += "</";
  out += tag;
  out += '>';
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
  Read(root);
}

void XmlObject::Read(const pugi::xml_node& node) {
  tag_ = node.name();
  std::size_t attributeCount = 0;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) ++attributeCount;
  attributes_.reserve(attributeCount);
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    for (const auto& earlier : attributes_)
      if (earlier.first == a.name()) ThrowInvalid("Duplicate attribute", node.offset_debug());
    attributes_.emplace_back(a.name(), std::string());
    AppendDecoded(attributes_.back().second, a.value(), "&<", node.offset_debug());
  }
  std::size_t elementCount = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_element)
      ++elementCount;
    else if (type == pugi::node_pcdata)
      AppendDecoded(content_, child.value(), "&", child.offset_debug());
    else if (type == pugi::node_cdata)
      content_ += child.value();
  }
  children_.reserve(elementCount);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    children_.emplace_back();
    children_.back().Read(child);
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
  std::string out;
  out.reserve(EstimateSize(*this));
  Write(out, *this);
  return out;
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
