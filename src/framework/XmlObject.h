#pragma once
#include <string>
#include <utility>
#include <vector>

// One XML element: tag, attributes in the order set, text content, ordered children.
// Built empty or parsed from text by expat; written back with GetXmlString, always as XML 1.0.
class XmlObject {
 public:
  XmlObject() = default;
  // Parses one well-formed XML 1.0 document without a document type declaration, nested at
  // most 1000 deep, in its declared encoding (UTF-8 by default); raises NorvError("Invalid
  // XML", "<what> at offset <byte>") otherwise. Comments and processing instructions are
  // left out; white space between elements is layout.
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
  // Builds the tree from the parser's events.
  class TreeBuilder;

  std::string tag_;
  std::string content_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<XmlObject> children_;
  // Whether the tag or an attribute name was set (or, in a text declared Latin-1, read) to
  // what is no XML name, so that writing checks names only then.
  bool oddNames_ = false;
};

std::string FormatInteger(long long value, int base);

template <class Int>
void XmlObject::SetAttribute(const std::string& name, Int value, int base) {
  SetAttribute(name, FormatInteger(static_cast<long long>(value), base));
}
