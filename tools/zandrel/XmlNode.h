#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// An element of an XML text as expat reads it: its name, its attributes in order and its
// children in order, each an element, a run of text or a CDATA section. Runs of only white
// space are layout and left out; comments and processing instructions too. Looking up what is
// not there gives the empty element (no name, nothing in it), so that lookups chain.
class XmlNode {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  XmlNode() = default;
  // An element without children, to be written.
  XmlNode(std::string name, Attributes attributes);

  // The root element of the text; the empty element when expat refuses the text, its message
  // and byte offset then in error and offset when given.
  static XmlNode Parse(const std::string& text, std::string* error = nullptr, long long* offset = nullptr);

  explicit operator bool() const { return kind_ == Kind::element && !name_.empty(); }
  const std::string& Name() const { return name_; }
  bool HasAttribute(const std::string& name) const;
  // "" when absent.
  const std::string& Attribute(const std::string& name) const;
  // Sets or replaces; a replaced attribute keeps its place.
  void SetAttribute(const std::string& name, const std::string& value);
  // The first run of text or CDATA section in the element; "" when there is none.
  const std::string& Content() const;
  // The first child element of that name.
  const XmlNode& Child(const std::string& name) const;
  // The first child element of that name whose attribute has that value.
  const XmlNode& ChildWith(const std::string& name, const std::string& attribute, const std::string& value) const;
  std::vector<std::reference_wrapper<const XmlNode>> Children(const std::string& name) const&;
  // Those of an element about to go, as in a loop over Parse(text).Children(name), would be gone.
  void Children(const std::string& name) const&& = delete;
  // Whether the element or one inside it has that name.
  bool Holds(const std::string& name) const;

  // <name a="v"/> (and its children) on one line, as commands are sent.
  std::string Written() const;
  // One element or run of text a line, each child indented by two blanks more, ending in a
  // line feed; an element holding text has it on its own line.
  std::string Indented() const;

 private:
  enum class Kind { element, text, cdata };
  class Builder;
  void Write(std::string& out, bool indent) const;

  Kind kind_ = Kind::element;
  std::string name_;
  Attributes attributes_;
  std::string value_;  // of a run of text or a CDATA section
  std::vector<XmlNode> children_;
};
