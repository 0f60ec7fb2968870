#include "test/Test.h"

#include <string>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"

namespace {
const char* Flag(bool on) { return on ? "1" : "0"; }
}  // namespace

std::string Test::GetXmlString() const {
  XmlObject element;
  element.SetTag(xmldef::test);
  element.SetAttribute(xmldef::name, name);
  element.SetAttribute(xmldef::caption, caption);
  element.SetAttribute(xmldef::description, description);
  element.SetAttribute(xmldef::interactive, Flag(interactive));
  element.SetAttribute(xmldef::requiresMedia, Flag(requiresMedia));
  element.SetAttribute(xmldef::requiresEquipment, Flag(requiresEquipment));
  element.SetAttribute(xmldef::quick, Flag(quick));
  element.SetAttribute(xmldef::complete, Flag(complete));
  element.SetAttribute(xmldef::requiresWindow, Flag(requiresWindow));
  element.SetAttribute(xmldef::localOnly, Flag(localOnly));
  element.SetAttribute(xmldef::singleThread, Flag(singleThread));
  element.SetAttribute(xmldef::destructive, Flag(destructive));
  element.SetAttribute(xmldef::romTest, Flag(romTest));
  element.SetAttribute(xmldef::fieldtest, Flag(fieldtest));
  if (runMeNow) element.SetAttribute(xmldef::runMeNow, "1");
  if (disableUITime > 0) element.SetAttribute(xmldef::disableUITime, disableUITime, 10);
  if (!unavailable.empty()) element.SetAttribute(xmldef::unavailable, unavailable);
  if (!romTest) {
    // The bounds and default the run loop applies to the command's retries.
    XmlObject retriesParameter;
    retriesParameter.SetTag(xmldef::parameter);
    retriesParameter.SetAttribute(xmldef::name, xmldef::retries);
    retriesParameter.SetAttribute(xmldef::caption, Translate("Retries"));
    retriesParameter.SetAttribute(xmldef::description, Translate("Number of retries if test fails"));
    retriesParameter.SetAttribute(xmldef::type, xmldef::int_x);
    retriesParameter.SetAttribute(xmldef::min, "0");
    retriesParameter.SetAttribute(xmldef::max, "5");
    retriesParameter.SetAttribute(xmldef::defaultValue, std::to_string(OfferedRetries()));
    element.AddObject(retriesParameter);
  }
  element.AddObject(parameters.ToXml());
  return element.GetXmlString();
}
