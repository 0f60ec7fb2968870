#include "framework/XmlObject.h"

#include <expat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

#include "framework/NorvError.h"
#include "framework/XmlLayout.h"
#include "framework/XmlText.h"
#include "framework/xmldef.h"

namespace {

constexpr std::size_t maximumDepth = 1000;

[[noreturn]] void ThrowInvalid(const std::string& description, XML_Index offset) {
  throw NorvError("Invalid XML", description + " at offset " + std::to_string(offset), "");
}

// expat reads ª, µ and º as letters of names in a text declared Latin-1; XML does not, so
// such a name is written as one set to what is no XML name.
bool IsOddName(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
         !xmltext::IsXmlName(name);
}

// One random salt of expat's hash tables for the process: expat draws one for each parser
// otherwise, a system call that costs as much as reading a short command.
unsigned long HashSalt() {
  static const unsigned long salt = [] {
    std::random_device device;
    return (static_cast<unsigned long>(device()) << 32) ^ device();
  }();
  return salt;
}

// A renamed attribute must not repeat a name: the names that need no change come first.
void PutAttributes(xmltext::Writer& out, const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::set<std::string> names;
  for (const auto& attribute : attributes)
    if (xmltext::IsXmlName(attribute.first)) names.insert(attribute.first);
  for (const auto& attribute : attributes) {
    if (xmltext::IsXmlName(attribute.first))
      out.PutAttribute(attribute.first, attribute.second);
    else if (std::string name = xmltext::XmlNameOf(attribute.first); names.insert(name).second)
      out.PutAttribute(name, attribute.second);
  }
}

std::size_t EstimateSize(const XmlObject& object) {
  std::size_t size = object.GetContent().size() + 2 * object.GetTag().size() + 5;
  for (const auto& attribute : object.GetAttributes()) size += attribute.first.size() + attribute.second.size() + 4;
  for (const XmlObject& child : object.GetChildren()) size += EstimateSize(child);
  return size;
}

void Write(xmltext::Writer& out, const XmlObject& object) {
  const std::string& tag = object.GetTag();
  if (tag.empty()) {
    out.PutContent(object.GetContent());
    for (const XmlObject& child : object.GetChildren()) Write(out, child);
    return;
  }
  const bool odd = object.HasOddNames();
  std::string renamed;
  const std::string& name = !odd || xmltext::IsXmlName(tag) ? tag : (renamed = xmltext::XmlNameOf(tag));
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
  out.PutContent(object.GetContent());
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

// Builds the tree from expat's events, keeping the open elements in a list of its own, so
// that the nesting limit needs no stack however deep a hostile text nests.
//
// An element's content is its text and CDATA sections joined. A run of text between two
// pieces of markup that is only white space (written so, not as references) is layout and
// left out, unless it is all the element holds.
class XmlObject::TreeBuilder {
 public:
  TreeBuilder(XmlObject& root, const std::string& text)
      : root_(root), text_(text), parser_(XML_ParserCreate(nullptr), &XML_ParserFree) {
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_Parser parser = parser_.get();
    XML_SetHashSalt(parser, HashSalt());
    XML_SetUserData(parser, this);
    XML_SetStartDoctypeDeclHandler(parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      // A front end never sends one, and without it no entity can be declared or expanded.
      Handle(self, [](TreeBuilder& builder) { builder.Refuse("document type declaration not allowed"); });
    });
    XML_SetElementHandler(
        parser,
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          Handle(self, [&](TreeBuilder& builder) { builder.Start(name, attributes); });
        },
        [](void* self, const XML_Char*) { Handle(self, [](TreeBuilder& builder) { builder.End(); }); });
    XML_SetCharacterDataHandler(parser, [](void* self, const XML_Char* data, int size) {
      Handle(self, [&](TreeBuilder& builder) { builder.Characters(data, static_cast<std::size_t>(size)); });
    });
    XML_SetCdataSectionHandler(
        parser, [](void* self) { Handle(self, [](TreeBuilder& builder) { builder.StartCdata(); }); },
        [](void* self) { Handle(self, [](TreeBuilder& builder) { builder.cdata_ = false; }); });
    // Comments and processing instructions are not kept, but they end a run of text.
    XML_SetCommentHandler(parser, [](void* self, const XML_Char*) {
      Handle(self, [](TreeBuilder& builder) { builder.EndRun(false); });
    });
    XML_SetProcessingInstructionHandler(parser, [](void* self, const XML_Char*, const XML_Char*) {
      Handle(self, [](TreeBuilder& builder) { builder.EndRun(false); });
    });
  }

  void Build() {
    XML_Parser parser = parser_.get();
    // XML_Parse takes an int length: a longer text goes in pieces.
    constexpr std::size_t piece = std::size_t{1} << 30;
    std::size_t done = 0;
    XML_Status status;
    do {
      const std::size_t size = std::min(piece, text_.size() - done);
      const bool last = done + size == text_.size();
      status = XML_Parse(parser, text_.data() + done, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
      done += size;
    } while (status == XML_STATUS_OK && done < text_.size());
    if (failure_) std::rethrow_exception(failure_);
    if (refusal_ != nullptr) ThrowInvalid(refusal_, refusedAt_);
    // expat names no offset (-1) for an empty text.
    if (status != XML_STATUS_OK)
      ThrowInvalid(XML_ErrorString(XML_GetErrorCode(parser)), std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser)));
  }

 private:
  struct Open {
    XmlObject* element;
    bool holdsNode;  // a child element, a CDATA section or a run of text kept
  };

  // Calls the handler unless parsing was stopped (expat may still report an event or two);
  // an exception stops it and is raised again once expat has returned.
  template <class Handler>
  static void Handle(void* self, const Handler& handler) {
    TreeBuilder& builder = *static_cast<TreeBuilder*>(self);
    if (builder.stopped_) return;
    try {
      handler(builder);
    } catch (...) {
      builder.failure_ = std::current_exception();
      builder.Stop();
    }
  }

  void Stop() {
    stopped_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  void Refuse(const char* reason) {
    refusal_ = reason;
    refusedAt_ = XML_GetCurrentByteIndex(parser_.get());
    Stop();
  }

  void Start(const XML_Char* name, const XML_Char** attributes) {
    EndRun(false);
    if (open_.size() == maximumDepth) return Refuse("elements nested more than 1000 deep");
    XmlObject* element = &root_;
    if (!open_.empty()) {
      // Children are added only to the innermost open element, so the pointers to the
      // elements that enclose it stay valid.
      Open& parent = open_.back();
      parent.holdsNode = true;
      std::vector<XmlObject>& children = parent.element->children_;
      // A parent mostly has a few children; room for four spares the first regrowths.
      if (children.empty()) children.reserve(4);
      element = &children.emplace_back();
    }
    element->tag_ = name;
    std::size_t count = 0;
    while (attributes[2 * count] != nullptr) ++count;
    element->attributes_.reserve(count);
    bool odd = IsOddName(element->tag_);
    for (std::size_t i = 0; i < count; ++i) {
      element->attributes_.emplace_back(attributes[2 * i], attributes[2 * i + 1]);
      odd = odd || IsOddName(element->attributes_.back().first);
    }
    element->oddNames_ = odd;
    open_.push_back({element, false});
  }

  void End() {
    EndRun(true);
    open_.pop_back();
  }

  void Characters(const XML_Char* data, std::size_t size) {
    if (open_.empty()) return;
    if (cdata_) {
      open_.back().element->content_.append(data, size);
      return;
    }
    // A reference, even to a blank, is no layout: the text as written tells which it was.
    runBlank_ = runBlank_ && IsXmlBlank(std::string_view(data, size)) && WrittenWithoutReference(parser_.get(), text_);
    run_.append(data, size);
  }

  void StartCdata() {
    EndRun(false);
    if (open_.empty()) return;
    open_.back().holdsNode = true;
    cdata_ = true;
  }

  // The run of text so far ends at markup: an end tag, or other markup.
  void EndRun(bool atEndTag) {
    if (run_.empty()) return;
    Open& innermost = open_.back();
    if (!runBlank_ || (atEndTag && !innermost.holdsNode)) {
      innermost.element->content_ += run_;
      innermost.holdsNode = true;
    }
    run_.clear();
    runBlank_ = true;
  }

  XmlObject& root_;
  const std::string& text_;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
  std::vector<Open> open_;  // from the root to the innermost element being read
  std::string run_;         // the text since the last markup
  bool runBlank_ = true;
  bool cdata_ = false;
  bool stopped_ = false;
  const char* refusal_ = nullptr;
  XML_Index refusedAt_ = 0;
  std::exception_ptr failure_;
};

XmlObject::XmlObject(const std::string& text) { TreeBuilder(*this, text).Build(); }

void XmlObject::SetTag(const std::string& tag) {
  tag_ = tag;
  oddNames_ |= !tag.empty() && !xmltext::IsXmlName(tag);
}

void XmlObject::SetAttribute(const std::string& name, const std::string& value) {
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  oddNames_ |= !xmltext::IsXmlName(name);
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
  xmltext::Writer out(EstimateSize(*this));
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
