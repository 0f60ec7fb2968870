#pragma once
#include <cstddef>
#include <string>

// Text of XML 1.0 as the element writer produces it: which names are XML names, what stands
// for one that is none, and content and attribute values escaped so that a conforming parser
// reads back what was meant, with what XML 1.0 cannot carry replaced.
namespace xmltext {

// Whether the name is an XML 1.0 name in UTF-8.
bool IsXmlName(const std::string& name);
// The name with every character that may not stand where it does (and every byte that is no
// UTF-8) replaced by '_'; one that may follow but not begin a name keeps its place behind a '_'.
std::string XmlNameOf(const std::string& name);

// Writes through a cursor into a string grown ahead of the writes, cut to length at the end.
class Writer {
 public:
  explicit Writer(std::size_t expected);

  void Put(char c) {
    Room(1);
    *cursor_++ = c;
  }
  void Put(const char* text, std::size_t size);
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  // ' name="value"'; the name is written as it is.
  void PutAttribute(const std::string& name, const std::string& value);
  // Content of an element; content of only white space is written as references, as it would
  // otherwise be read as layout.
  void PutContent(const std::string& content);
  std::string Finish();

 private:
  void Room(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) < size) Grow(size);
  }
  void Grow(std::size_t size);

  std::string text_;
  char* cursor_;
  char* limit_;
};

}  // namespace xmltext
