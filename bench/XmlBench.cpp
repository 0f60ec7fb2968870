// XmlObject's parse and write of real replies against pugixml's own parse and print.
#include <string>

#include <pugixml.hpp>

#include "BenchComponent.h"
#include "Harness.h"
#include "framework/XmlObject.h"

namespace {

std::string CatalogueReply() {
  BenchComponent component;
  return component->ExecuteXMLCommand("<catalog/>");
}

std::string IdentificationReply() {
  BenchComponent component;
  return component->IdentifyFrom(Fixture("desktop-mac-emulation.txt").c_str());
}

// The printer may hand over its output in several pieces, so each is appended.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Parse and write both fall inside the timed loop, and a new element each time keeps one iteration
// from profiting from the last.
void XmlObjectRoundTrip(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    XmlObject element(text);
    benchmark::DoNotOptimize(element.GetXmlString());
  }
}

void PugixmlRoundTrip(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    pugi::xml_document document;
    // Parses a copy of the text, so the shared reply is unchanged for the next iteration.
    document.load_buffer(text.data(), text.size());
    StringWriter writer;
    // Raw format adds no indentation or line breaks, and the declaration that would otherwise come
    // first is left out.
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    benchmark::DoNotOptimize(writer.text);
  }
}

// Both replies are built before main runs, so making them is not timed.
const std::string catalogue = CatalogueReply();
const std::string identification = IdentificationReply();

BENCHMARK_CAPTURE(XmlObjectRoundTrip, catalogue, catalogue);
BENCHMARK_CAPTURE(PugixmlRoundTrip, catalogue, catalogue);
BENCHMARK_CAPTURE(XmlObjectRoundTrip, identification, identification);
BENCHMARK_CAPTURE(PugixmlRoundTrip, identification, identification);

}  // namespace

int main(int argc, char** argv) {
  // Each name joins the function and the case given to the capture macro with a slash, so renaming
  // a benchmark means changing it here too.
  return RunWithRatios(argc, argv,
                       {{"XmlObjectRoundTrip/catalogue", "PugixmlRoundTrip/catalogue", 1.5},
                        {"XmlObjectRoundTrip/identification", "PugixmlRoundTrip/identification", 1.5}});
}
