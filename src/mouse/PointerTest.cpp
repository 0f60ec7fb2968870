/*
 * Runs the interactive button test of a mouse and turns the window's outcome into a pass, a cancel
 * or an error. A run goes through ClaimRun, DoSetup and DoRun, which hand on the claimed slot, the
 * prepared window and the click watch as members until ReleaseRun drops them. DoRun takes the
 * window and the watch out of the members, so each further try prepares its own. Cancels return
 * false, while failures are thrown as NorvError.
 */
#include "mouse/PointerTest.h"

#include <new>

#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "mouse/MouseDevice.h"
#include "mouse/MouseTestComponent.h"
#include "mouse/PointerWindowProcess.h"
#include "mouse/PointingDevice.h"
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
  // Destroying the object also ends its window, watch and slot. The copy constructor passes on
  // only the Test part, so the new object holds none of them.
  this->~PointerTest();
  new (this) PointerTest(*source);
}

bool PointerTest::ClaimRun() {
  if (IsBlocked()) return false;
  // Constructing the slot is the attempt to take the process-wide window flag. A slot that failed
  // to take it does not clear it when destroyed, so the reset below leaves the other run's claim
  // in place.
  windowSlot.emplace();
  if (windowSlot->Taken()) return true;
  windowSlot.reset();
  return false;
}

// One event each, carrying both the share done and what is still wanted.
void PointerTest::ShowWindowStep(PointerWindowProcess::Step step) {
  using Step = PointerWindowProcess::Step;
  if (step == Step::mapped) {
    SetStep(Translate("Press and release the left and the right mouse button"), 10, 100);
  } else if (leftPressed != rightPressed) {
    // The window process sets leftPressed and rightPressed before it reports a release, so they
    // already include this step. Left first gives 50 here, and the right button then makes both
    // equal and gives 90 below.
    SetStep(step == Step::leftReleased ? Translate("Left button done; press and release the right mouse button")
                                       : Translate("Right button done; press and release the left mouse button"),
            50, 100);
  } else if (leftPressed && rightPressed) {
    SetStep(Translate("Both buttons done"), 90, 100);
  }
}

void PointerTest::PrepareWindow() {
  window = std::make_unique<PointerWindowProcess>([this] { return IsCanceled(); },
                                                  [this](PointerWindowProcess::Step step) { ShowWindowStep(step); });
  // The assignment above has already destroyed any earlier window, which kept a plain pointer to
  // this watch; the watch must not go first.
  watch.reset();
  if (auto* pointing = dynamic_cast<PointingDevice*>(device)) {
    // The device is found again where the identification saw it, before anything is asked.
    watch = std::make_unique<ClickWatch>(MouseTestComponent::ReadDevicesListOfCurrent(), pointing->DeviceFile(),
                                         pointing->KernelName());
    if (!watch->Found()) throw NorvError(mousexml::notSetUp, watch->NotFoundReason(), "");
    window->Watch(watch.get(), [this](const std::string& why) { SetOperationCaption(why); });
  }
  if (windowSlot && !windowSlot->Taken()) return;  // the window's run says so
  // A cancel during the preparation is no set-up error: DoRun sees it and returns false.
  if (!window->Prepare() && !window->Canceled()) throw NorvError(mousexml::notSetUp, window->Reason(), "");
}

void PointerTest::DoSetup(const XmlObject&) { PrepareWindow(); }

bool PointerTest::DoRun(const XmlObject&) {
  dbgprintf("PointerTest::DoRun\n");
  if (!window) PrepareWindow();  // a later try's
  // As locals, both end with this try on every return or throw, and the emptied members make the
  // next try prepare anew.
  const std::unique_ptr<ClickWatch> thisTryWatch = std::move(watch);  // outlives the window
  const std::unique_ptr<PointerWindowProcess> thisTry = std::move(window);
  if (thisTryWatch && !thisTryWatch->Watching()) {
    ClearOutput();
    output << thisTryWatch->UnwatchedSentence();
  }
  if (IsCanceled()) return false;
  if (!DebugOutputEnabled())
    PromptUser(Translate("Move the cursor to each mouse and click the designated button. Press OK to begin testing."),
               Translate("OK"), "", "", "");
  // A cancel while the prompt was up: no window; the run loop ends the run canceled.
  if (IsCanceled()) return false;
  PointerWindowProcess::Outcome outcome;
  try {
    // The one-argument Run takes a slot of its own, which would fail while windowSlot holds the
    // only one, so a claimed slot has to be passed on. The window gets 120 seconds.
    outcome = windowSlot ? thisTry->Run(120, *windowSlot) : thisTry->Run(120);
  } catch (...) {
    ClearOperationCaption();
    throw;
  }
  ClearOperationCaption();  // the run's last event tells of no window
  if (outcome == PointerWindowProcess::Outcome::passed) return true;
  // A failure that comes together with a cancel counts as canceled and throws nothing.
  if (outcome == PointerWindowProcess::Outcome::canceled || IsCanceled()) return false;
  throw NorvError("mouse button press not detected", thisTry->Reason(), "");
}
