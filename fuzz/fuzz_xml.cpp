// Any text through the element reader: it accepts exactly what expat, used directly, reads as
// one document without a document type declaration, nested at most 1000 deep; what it
// accepts it writes as a document expat reads, which reads back to the same bytes.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "support/ConformingParser.h"

namespace {

struct Probe {
  int depth = 0;
  int deepest = 0;
  bool doctype = false;
};

bool ExpatReadsOneDocument(const std::string& text) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
  if (parser == nullptr) std::abort();
  Probe probe;
  XML_SetUserData(parser.get(), &probe);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char*, const XML_Char**) {
        Probe& p = *static_cast<Probe*>(data);
        if (++p.depth > p.deepest) p.deepest = p.depth;
      },
      [](void* data, const XML_Char*) { --static_cast<Probe*>(data)->depth; });
  XML_SetStartDoctypeDeclHandler(parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Probe*>(data)->doctype = true;
  });
  const bool wellFormed =
      XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  return wellFormed && !probe.doctype && probe.deepest <= 1000;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: [%s]\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string written;
  bool accepted = false;
  try {
    written = XmlObject(text).GetXmlString();
    accepted = true;
  } catch (const NorvError& error) {
    if (error.GetCaption() != "Invalid XML") Fail("refused with another error", text);
  }
  if (accepted != ExpatReadsOneDocument(text)) Fail(accepted ? "accepted, expat refuses" : "refused, expat reads", text);
  if (!accepted) return 0;
  if (const std::string error = ConformingParserError(written); !error.empty()) Fail(error.c_str(), written);
  if (XmlObject(written).GetXmlString() != written) Fail("written text reads back otherwise", written);
  return 0;
}
