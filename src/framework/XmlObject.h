#pragma once
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

// One XML element: tag, attributes in the order set, text content, ordered children.
// Built empty or parsed from text (plain XML read in one pass, the rest and every error by
// pugixml); written back with GetXmlString, always as XML 1.0.
class XmlObject {
 public:
  XmlObject() = default;
  // Parses exactly one root element, nested at most 1000 deep, of XML 1.0 text in UTF-8; raises
  // NorvError("Invalid XML", ...) otherwise.
  explicit XmlObject(const std::string& text);

  void SetTag(const std::string& tag);
  const std::string& GetTag() const { return tag_; }
  void SetContent(const std::string& content) { content_ = content; }
  const std::string& GetContent() const { return content_; }

  // Sets or replaces; a replaced attribute keeps its place.
  void SetAttribute(const std::string& name, const std::string& value);
  template <class Int>
  void SetAttribute(const std::string& name, Int value, int base);
  std::string GetAttributeValue(const std::string& name, const std::string& defaultValue) const;
  bool HasAttribute(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& GetAttributes() const { return attributes_; }

  // Appends a copy as the last child.
  void AddObject(const XmlObject& child) { children_.push_back(child); }
  // Appends <property name caption value [flags]/>; flags appear only when non-zero.
  void AddProperty(const std::string& name, const std::string& caption, const std::string& value,
                   unsigned int flags);
  const std::vector<XmlObject>& GetChildren() const { return children_; }
  std::vector<XmlObject>& GetChildren() { return children_; }

  // First descendant (depth first, document order, not the element itself) with the tag and
  // meeting the condition: "" (any) or "@attr='value'". Null when none.
  XmlObject* FindFirstMatch(const std::string& tag, const std::string& condition);
  const XmlObject* FindFirstMatch(const std::string& tag, const std::string& condition) const;
  // Every descendant with the tag, in document order.
  std::vector<XmlObject*> FindObjects(const std::string& tag);

  // No declaration, no whitespace between elements; an element without a tag writes its
  // content and children in place. What XML 1.0 cannot carry is never written: a byte that is
  // no UTF-8 and a character XML does not allow become U+FFFD (a NUL is left out); in a name
  // that is no XML name each such character becomes '_' (and '_' leads one that cannot begin
  // a name); an attribute whose name so becomes that of another is left out.
  std::string GetXmlString() const;
  bool HasOddNames() const { return oddNames_; }

 private:
  // The one-pass reader; it refuses what it does not read, leaving the text to pugixml.
  class PlainReader;
  // The element and everything in it, read through pugixml.
  void Read(const pugi::xml_node& root);
  // The element's own tag, attributes and content; its children made, not yet read.
  void ReadElement(const pugi::xml_node& node);

  std::string tag_;
  std::string content_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<XmlObject> children_;
  // Whether the tag or an attribute name was set to what is no XML name (read text has none),
  // so that writing checks names only then.
  bool oddNames_ = false;
};

std::string FormatInteger(long long value, int base);

template <class Int>
void XmlObject::SetAttribute(const std::string& name, Int value, int base) {
  SetAttribute(name, FormatInteger(static_cast<long long>(value), base));
}
