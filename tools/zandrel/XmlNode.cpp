/*
 * Reads XML text into a tree of nodes, answers lookups in it and writes it out again. Parse hands
 * the text to expat through Builder, whose handlers collect characters into a run and attach each
 * finished run or new element to the innermost open element. Written and Indented both walk the
 * tree through Write, which escapes text and attribute values. Lookups return references into the
 * tree or to shared empty objects.
 */
#include "XmlNode.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string_view>

#include "framework/XmlLayout.h"

namespace {

// What a lookup of what is not there gives.
const XmlNode& EmptyNode() {
  static const XmlNode empty;
  return empty;
}

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// Deeper than the component ever answers; a text nested further is refused, so that writing
// and freeing the tree stay within any thread's stack.
constexpr std::size_t maximumDepth = 1000;

// & and < always; > in text, " and white space other than the blank in attribute values;
// control characters as two-digit references.
void PutEscaped(std::string& out, const std::string& text, bool attribute) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && !attribute) {
      out += "&gt;";
    } else if (attribute && c == '"') {
      out += "&quot;";
    } else if (byte < 0x20 && (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
      out += "&#";
      // Two digits are enough below 0x20: a line feed, 10, gives the digits 10 and a tab, 9, gives
      // 09. A raw one in an attribute value would be read back as a blank.
      out += static_cast<char>('0' + byte / 10);
      out += static_cast<char>('0' + byte % 10);
      out += ';';
    } else {
      out += c;
    }
  }
}

// A CDATA section; a "]]>" in it ends one section and begins the next.
void PutCdata(std::string& out, const std::string& text) {
  std::size_t from = 0;
  do {
    const std::size_t end = text.find("]]>", from);
    // The cut falls after the two brackets: a]]>b is written as one section with a]] and one with
    // >b. The loop runs once even for empty text, so an empty section is still written.
    const std::size_t to = end == std::string::npos ? text.size() : end + 2;
    out += "<![CDATA[";
    out.append(text, from, to - from);
    out += "]]>";
    from = to;
  } while (from < text.size());
}

}  // namespace

// Builds the tree from expat's events, the open elements in a list of its own.
class XmlNode::Builder {
 public:
  Builder(XmlNode& root, const std::string& text)
      : root_(root), text_(text), parser_(XML_ParserCreate(nullptr), &XML_ParserFree) {}

  bool Build(std::string* error, long long* offset) {
    XML_Parser parser = parser_.get();
    if (parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(
        parser,
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          static_cast<Builder*>(self)->Start(name, attributes);
        },
        [](void* self, const XML_Char*) { static_cast<Builder*>(self)->End(); });
    XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* data, int size) {
      static_cast<Builder*>(self)->Characters(data, static_cast<std::size_t>(size));
    });
    // Both ends of a section close the run before them, so text and CDATA never share a node.
    // Kind::element here means that plain text may follow, as EndRun turns all but cdata into
    // text.
    XML_SetCdataSectionHandler(
        parser, [](void* self) { static_cast<Builder*>(self)->EndRun(Kind::cdata); },
        [](void* self) { static_cast<Builder*>(self)->EndRun(Kind::element); });
    // A comment splits the text around it: a and b on either side become two nodes, and Content
    // then gives just a.
    XML_SetCommentHandler(parser, [](void* self, const XML_Char*) { static_cast<Builder*>(self)->EndRun(Kind::text); });
    XML_SetProcessingInstructionHandler(parser, [](void* self, const XML_Char*, const XML_Char*) {
      static_cast<Builder*>(self)->EndRun(Kind::text);
    });
    const bool fits = text_.size() <= static_cast<std::size_t>(INT_MAX);
    if (fits && XML_Parse(parser, text_.data(), static_cast<int>(text_.size()), XML_TRUE) == XML_STATUS_OK && !tooDeep_)
      return true;
    if (error != nullptr)
      *error = !fits     ? "text of 2 GiB or more"
               : tooDeep_ ? "elements nested more than 1000 deep"
                          : XML_ErrorString(XML_GetErrorCode(parser));
    // expat gives -1 when it has no position, as when the text was too long to be parsed; the
    // caller then gets 0.
    if (offset != nullptr) *offset = std::max<long long>(0, XML_GetCurrentByteIndex(parser));
    return false;
  }

 private:
  void Start(const XML_Char* name, const XML_Char** attributes) {
    // expat may still call handlers after XML_StopParser; the tree must not change then.
    if (tooDeep_) return;
    EndRun(Kind::text);
    if (open_.size() == maximumDepth) {
      tooDeep_ = true;
      XML_StopParser(parser_.get(), XML_FALSE);
      return;
    }
    // The pointers in open_ stay valid although children_ is a vector: only the innermost open
    // element gains children, and the ones that move when it grows are already closed.
    XmlNode* element = open_.empty() ? &root_ : &open_.back()->children_.emplace_back();
    element->name_ = name;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2)
      element->attributes_.emplace_back(attribute[0], attribute[1]);
    open_.push_back(element);
  }

  void End() {
    if (tooDeep_) return;
    // Before the pop, so that the last run goes to the element it stands in.
    EndRun(Kind::text);
    open_.pop_back();
  }

  // expat may deliver one run in several pieces. A single piece with more than blanks keeps the
  // whole run, its leading blanks included.
  void Characters(const XML_Char* data, std::size_t size) {
    if (open_.empty()) return;
    // A reference, even to a blank, is text: the text as written tells which it was.
    runBlank_ = runBlank_ && kind_ == Kind::text && IsXmlBlank(std::string_view(data, size)) &&
                WrittenWithoutReference(parser_.get(), text_);
    run_.append(data, size);
  }

  // Ends the run of text or CDATA section so far; what follows is of the kind given.
  void EndRun(Kind next) {
    // Comments and processing instructions may stand outside the root, where no element can take a
    // node.
    if (open_.empty()) return;
    // A CDATA section is kept even when empty or blank; a run of text must hold something other
    // than layout.
    if (kind_ == Kind::cdata || (!run_.empty() && !runBlank_)) {
      XmlNode& node = open_.back()->children_.emplace_back();
      node.kind_ = kind_;
      node.value_ = std::move(run_);
    }
    run_.clear();
    runBlank_ = true;
    kind_ = next == Kind::cdata ? Kind::cdata : Kind::text;
  }

  XmlNode& root_;
  const std::string& text_;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
  std::vector<XmlNode*> open_;  // from the root to the innermost element being read
  std::string run_;
  bool runBlank_ = true;
  Kind kind_ = Kind::text;  // of the run being read
  bool tooDeep_ = false;
};

XmlNode::XmlNode(std::string name, Attributes attributes) : name_(std::move(name)), attributes_(std::move(attributes)) {}

XmlNode XmlNode::Parse(const std::string& text, std::string* error, long long* offset) {
  XmlNode root;
  // A fresh node rather than root, which may already hold part of the tree.
  if (!Builder(root, text).Build(error, offset)) return XmlNode();
  return root;
}

bool XmlNode::HasAttribute(const std::string& name) const {
  for (const auto& attribute : attributes_)
    if (attribute.first == name) return true;
  return false;
}

const std::string& XmlNode::Attribute(const std::string& name) const {
  for (const auto& attribute : attributes_)
    if (attribute.first == name) return attribute.second;
  return EmptyText();
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) {
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

// Child elements are passed over: text after an element is still found, but of x, an element and
// y, just x is returned.
const std::string& XmlNode::Content() const {
  for (const XmlNode& child : children_)
    if (child.kind_ != Kind::element) return child.value_;
  return EmptyText();
}

const XmlNode& XmlNode::Child(const std::string& name) const {
  for (const XmlNode& child : children_)
    if (child.kind_ == Kind::element && child.name_ == name) return child;
  return EmptyNode();
}

const XmlNode& XmlNode::ChildWith(const std::string& name, const std::string& attribute,
                                  const std::string& value) const {
  // HasAttribute is asked too, because Attribute gives "" for a missing one and a search for the
  // value "" would match it.
  for (const XmlNode& child : children_)
    if (child.kind_ == Kind::element && child.name_ == name && child.HasAttribute(attribute) &&
        child.Attribute(attribute) == value)
      return child;
  return EmptyNode();
}

// The references point into children_, so they hold while this element lives and its children stay
// as they are.
std::vector<std::reference_wrapper<const XmlNode>> XmlNode::Children(const std::string& name) const& {
  std::vector<std::reference_wrapper<const XmlNode>> found;
  for (const XmlNode& child : children_)
    if (child.kind_ == Kind::element && child.name_ == name) found.push_back(child);
  return found;
}

bool XmlNode::Holds(const std::string& name) const {
  if (kind_ == Kind::element && name_ == name) return true;
  for (const XmlNode& child : children_)
    if (child.Holds(name)) return true;
  return false;
}

std::string XmlNode::Written() const {
  std::string out;
  Write(out, false);
  return out;
}

std::string XmlNode::Indented() const {
  std::string out;
  Write(out, true);
  return out;
}

void XmlNode::Write(std::string& out, bool indent) const {
  // Whether the next element or end tag begins a line of its own: not right after text, so
  // that no white space joins the text.
  bool newLine = false;
  struct Writer {
    std::string& out;
    const bool indent;
    bool& newLine;

    void LineFor(std::size_t depth) {
      if (indent && newLine) out += '\n' + std::string(2 * depth, ' ');
    }

    void Node(const XmlNode& node, std::size_t depth) {
      if (node.kind_ != Kind::element) {
        if (node.kind_ == Kind::cdata)
          PutCdata(out, node.value_);
        else
          PutEscaped(out, node.value_, false);
        newLine = false;
        return;
      }
      LineFor(depth);
      out += '<';
      out += node.name_;
      for (const auto& attribute : node.attributes_) {
        out += ' ';
        out += attribute.first;
        out += "=\"";
        PutEscaped(out, attribute.second, true);
        out += '"';
      }
      newLine = true;
      if (node.children_.empty()) {
        out += indent ? " />" : "/>";
        return;
      }
      out += '>';
      // Indented, an element a holding b with the text x takes three lines: a's start tag, then b
      // with its text after two blanks, then a's end tag. The text clears newLine, so b's end tag
      // stays beside it; that end tag sets it again, so a's goes on a new line.
      for (const XmlNode& child : node.children_) Node(child, depth + 1);
      LineFor(depth);
      out += "</";
      out += node.name_;
      out += '>';
      newLine = true;
    }
  };
  Writer{out, indent, newLine}.Node(*this, 0);
  if (indent) out += '\n';
}
