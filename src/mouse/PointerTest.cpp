#include "mouse/PointerTest.h"

#include <new>

#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/MouseDevice.h"
#include "mouse/PointerTestWindow.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"

ClassRegistrar<PointerTest> PointerTestClassRegistrar;

PointerTest::PointerTest(MouseDevice* mouse) : Test(mousexml::pointerTest, mouse) {
  caption = Translate("Mouse Pointer Test");
  description = Translate("Verifies that the mouse ball and buttons function properly");
  fieldtest = true;
  interactive = true;
  quick = true;
  complete = true;
  singleThread = true;
}

void PointerTest::ReadAndWrite(ptstream& stream, direction d, unsigned int) { Test::ReadAndWrite(stream, d, 0); }

void PointerTest::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const PointerTest*>(other);
  if (source == nullptr || source == this) return;
  this->~PointerTest();
  new (this) PointerTest(*source);
}

std::string PointerTest::GetXmlString() const {
  XmlObject element(Test::GetXmlString());
  // The catalogue offers the pointer test without retries by default.
  if (XmlObject* retriesParameter = element.FindFirstMatch(xmldef::parameter, "@name='retries'"))
    retriesParameter->SetAttribute(xmldef::defaultValue, "0");
  return element.GetXmlString();
}

bool PointerTest::DoRun(const XmlObject&) {
  dbgprintf("PointerTest::DoRun\n");
  if (!DebugOutputEnabled())
    PromptUser(Translate("Move the cursor to each mouse and click the designated button. Press OK to begin testing."),
               Translate("OK"), "", "", "");
  if (doModalPointerTest(120)) return true;
  throw NorvError("mouse button press not detected", "", "");
}
