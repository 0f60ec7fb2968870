// Devices: unique names, order, lists, copies and their persisted form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "device/Device.h"
#include "device/Property.h"
#include "device/SearchDevice.h"
#include "framework/Debug.h"
#include "framework/XmlObject.h"
#include "persist/Streams.h"
#include "support/Doubles.h"
#include "support/ScratchDirectory.h"
#include "support/ScriptedDiagnosis.h"
#include "support/ScriptedTest.h"

namespace {

// Debug output on and standard error captured for the length of one construction.
std::string DebugLinesOf(const std::function<void()>& action) {
  // Debug output is switched on before the capture starts and off again once the text has been
  // fetched, so other tests do not run with it on.
  EnableDebugOutput(true);
  ::testing::internal::CaptureStderr();
  action();
  std::string lines = ::testing::internal::GetCapturedStderr();
  EnableDebugOutput(false);
  return lines;
}

// Mouse0 and Mouse1 are taken, so "Mouse" becomes Mouse2. After Mouse0 is taken out, the next
// device gets 0 although 2 would also be free, because the search starts from zero each time.
TEST(DeviceNaming, UniqueNameGetsTheSmallestFreeNumberAndOneDebugLine) {
  LoadedFakeComponent component;
  // The false keeps these names as passed, which sets up the occupied numbers exactly.
  component->GetDevices().insert(new FakeDevice("Mouse0", false));
  component->GetDevices().insert(new FakeDevice("Mouse1", false));
  std::unique_ptr<FakeDevice> device;
  EXPECT_EQ(DebugLinesOf([&] { device = std::make_unique<FakeDevice>("Mouse"); }),
            "Device name changed from Mouse to Mouse2\n");
  EXPECT_EQ(device->GetName(), "Mouse2");

  // The unique_ptr takes over the device while the set still holds it. The erase on the next line
  // must come before the pointer is released, or the set would keep a dangling entry.
  std::unique_ptr<Device> removed(component->FindDevice("Mouse0"));
  component->GetDevices().erase(removed.get());
  FakeDevice gap("Mouse5");
  EXPECT_EQ(gap.GetName(), "Mouse0");  // the first free number, not the next one
}

TEST(DeviceNaming, DigitsAreStrippedBeforeTheNumberIsAppended) {
  LoadedFakeComponent component;
  struct Case {
    const char* passed;
    const char* final;
  };
  // Only digits at the end are dropped: "a1b22" becomes "a1b" and then "a1b0", while "mouse2x"
  // keeps its 2. A name made of digits alone is kept whole, so "123" becomes "1230", and an empty
  // name becomes "0".
  const Case cases[] = {
      {"Mouse7", "Mouse0"}, {"Mouse", "Mouse0"},     {"Mouse12", "Mouse0"}, {"123", "1230"},
      {"", "0"},            {"mouse2x", "mouse2x0"}, {"a1b22", "a1b0"},
  };
  // The devices are temporaries that never enter the component's set, so number 0 is still free
  // for every row.
  for (const Case& c : cases) EXPECT_EQ(FakeDevice(c.passed).GetName(), c.final) << c.passed;
}

TEST(DeviceNaming, NoNumberWithoutAComponentOrWhileTheCatalogueIsBuilt) {
  // Trailing digits are removed even here; only the appending of a number depends on a loaded
  // component.
  EXPECT_EQ(FakeDevice("Mouse3").GetName(), "Mouse");  // no component loaded

  // Devices are built inside Catalog() because the rule under test applies while that call is
  // running. Their names are stored for checking after the command returns.
  class CatalogueComponent : public FakeComponent {
   public:
    std::string Catalog() override {
      FakeDevice stripped("Mouse3"), plain("mouse");
      names = {stripped.GetName(), plain.GetName()};
      return "<catResult/>";
    }
    std::vector<std::string> names;
  } component;
  // The global pointer must name the component under construction for the devices to see it. The
  // old value is put back before the checks, since the local component dies with this test.
  TestComponent* previous = pTestComponent;
  pTestComponent = &component;
  RecordingCallback::Install(component);
  const std::string lines = DebugLinesOf([&] { component.ExecuteXMLCommand("<catalog/>"); });
  pTestComponent = previous;
  EXPECT_EQ(component.names, (std::vector<std::string>{"Mouse", "mouse"}));
  // Just one line is expected: "mouse" has no digits to strip, so its name does not change and
  // nothing is printed.
  EXPECT_EQ(lines, "Device name changed from Mouse3 to Mouse\n");
}

TEST(DeviceNaming, NonUniqueNameStaysExactlyAsPassed) {
  LoadedFakeComponent component;
  // A namesake is already in the component, so the unchanged name shows that no search for a free
  // number takes place.
  component->GetDevices().insert(new FakeDevice("Mouse12", false));
  // The inner check runs while standard error is captured, and the empty result means that no
  // renaming was reported.
  EXPECT_EQ(DebugLinesOf([] { EXPECT_EQ(FakeDevice("Mouse12", false).GetName(), "Mouse12"); }), "");
  EXPECT_EQ(SearchDevice("Mouse12").GetName(), "Mouse12");
}

// Digit runs are compared as numbers, so 2 comes before 10, where a plain text comparison would
// put "mouse10" first.
TEST(DeviceOrder, NamesCompareNaturally) {
  FakeDevice two("mouse2", false), ten("mouse10", false);
  EXPECT_TRUE(two < ten);
  EXPECT_FALSE(ten < two);
  // A device must not be less than itself, as any ordering used for a sorted set requires.
  EXPECT_FALSE(two < two);

  FakeComponent component;
  // The names go in out of order, so the sorted result below comes from the set and not from the
  // insertion order.
  for (const char* name : {"mouse10", "mouse2", "keyboard0", "mouse1"})
    component.GetDevices().insert(new FakeDevice(name, false));
  std::vector<std::string> names;
  for (auto it = component.BeginDevices(); it != component.EndDevices(); ++it) names.push_back((*it)->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"keyboard0", "mouse1", "mouse2", "mouse10"}));
}

std::vector<std::string> TestNames(const Device& device) {
  std::vector<std::string> names;
  // A list restored from a file may hold null elements; they are shown as text so that their
  // position can be checked too.
  for (const Test* test : device.GetTests()) names.push_back(test == nullptr ? "(null)" : test->GetName());
  return names;
}

TEST(DeviceLists, AddTestReplacesANamesakeAndMovesItToTheEnd) {
  FakeDevice device("mouse0", false);
  bool oldDestroyed = false;
  auto* old = new ScriptedTest("a", &device);
  // The scripted test sets this flag when it is destroyed, which lets the test see the deletion
  // without touching the freed object.
  old->destroyed = &oldDestroyed;
  device.AddTest(old);
  device.AddTest(new ScriptedTest("b", &device));
  auto* replacement = new ScriptedTest("a", &device);
  device.AddTest(replacement);
  // The device owns its tests, so replacing one deletes the old object. The new one goes to the
  // end and does not take over the old place, which turns a, b into b, a.
  EXPECT_TRUE(oldDestroyed);
  EXPECT_EQ(TestNames(device), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(device.GetTests().back(), replacement);
  // Adding a test sets its parameters once, and a replacement is treated like any other added
  // test.
  EXPECT_EQ(replacement->setParametersCalls, 1);

  device.AddTest(new ScriptedTest("c", &device));
  EXPECT_EQ(TestNames(device), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(DeviceLists, NullAndAlreadyHeldObjectsChangeNothing) {
  FakeDevice device("mouse0", false);
  bool destroyed = false;
  auto* a = new ScriptedTest("a", &device);
  a->destroyed = &destroyed;
  device.AddTest(a);
  device.AddTest(new ScriptedTest("b", &device));
  device.AddTest(nullptr);
  // The same pointer has the same name as the held test, so treating it as a namesake would delete
  // the very object being added.
  device.AddTest(a);  // held already: neither deleted, nor moved, nor set up again
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(TestNames(device), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a->setParametersCalls, 1);

  auto* d1 = new ScriptedDiagnosis("d1", &device);
  device.AddDiagnosis(d1);
  device.AddDiagnosis(new ScriptedDiagnosis("d2", &device));
  // The held diagnosis is first in the list, so it would move to the end if it were treated as a
  // replacement; the check on element 0 rules that out.
  device.AddDiagnosis(d1);
  device.AddDiagnosis(nullptr);
  ASSERT_EQ(device.GetDiagnoses().size(), 2u);
  EXPECT_EQ(device.GetDiagnoses()[0], d1);

  device.AddProperty(nullptr);
  EXPECT_TRUE(device.GetProperties().empty());
}

TEST(DeviceLists, AddDiagnosisReplacesANamesake) {
  FakeDevice device("mouse0", false);
  device.AddDiagnosis(new ScriptedDiagnosis("d1", &device));
  device.AddDiagnosis(new ScriptedDiagnosis("d2", &device));
  auto* replacement = new ScriptedDiagnosis("d1", &device);
  // Diagnoses follow the rule for tests: the old d1 leaves its place, d2 moves up and the new d1
  // goes last.
  device.AddDiagnosis(replacement);
  ASSERT_EQ(device.GetDiagnoses().size(), 2u);
  EXPECT_EQ(device.GetDiagnoses()[0]->GetName(), "d2");
  EXPECT_EQ(device.GetDiagnoses()[1], replacement);
}

TEST(DeviceLists, FindIsExactAndCaseSensitive) {
  FakeDevice device("mouse0", false);
  // The capital X is added first, so a lookup that ignored case would return the wrong test.
  device.AddTest(new ScriptedTest("X", &device));
  auto* lower = new ScriptedTest("x", &device);
  device.AddTest(lower);
  auto* diagnosis = new ScriptedDiagnosis("d", &device);
  device.AddDiagnosis(diagnosis);
  // The const reference selects the const overloads, which must find the same objects.
  const FakeDevice& constant = device;
  EXPECT_EQ(device.FindTest("x"), lower);
  EXPECT_EQ(constant.FindTest("x"), lower);
  EXPECT_EQ(device.FindTest("x "), nullptr);
  EXPECT_EQ(device.FindDiagnosis("d"), diagnosis);
  EXPECT_EQ(constant.FindDiagnosis("D"), nullptr);
}

TEST(DeviceLists, AddTestAndIdAppendsTheTestsDescription) {
  FakeDevice device("mouse0", false);
  XmlObject element;
  element.SetTag("device");
  auto* test = new ScriptedTest("t1", &device);
  device.AddTestAndId(test, element);
  // A null test must add neither a list entry nor a child, so the two counts below still stand at
  // one.
  device.AddTestAndId(nullptr, element);
  // The leading colons are needed because inside a test body plain Test would mean the GoogleTest
  // base class.
  EXPECT_EQ(device.GetTests(), std::vector<::Test*>{test});
  ASSERT_EQ(element.GetChildren().size(), 1u);
  // The expected text is parsed and written out again, so both sides have gone through XmlObject
  // and only real differences count.
  EXPECT_EQ(element.GetChildren()[0].GetXmlString(), XmlObject(test->GetXmlString()).GetXmlString());
}

class NamedClassDevice : public FakeDevice {
 public:
  // The class name is assigned after the base constructor has run, so it overrides the default
  // "device".
  explicit NamedClassDevice(const std::string& name) : FakeDevice(name, false) { className = "special"; }
};

TEST(DeviceCopy, HoldsCopiesOfTestsAndDiagnosesAndNoProperties) {
  NamedClassDevice device("mouse0");
  device.SetCaption("Mouse");
  device.SetDescription("Pointer");
  // Busy is set to true, the less usual state, so a copy that merely took a fresh default would be
  // noticed.
  device.SetBusyFlag(true);
  device.AddTest(new ScriptedTest("t1", &device));
  device.AddTest(new ScriptedTest("t2", &device));
  device.AddDiagnosis(new ScriptedDiagnosis("d1", &device));
  device.AddInterface("usb0", "USB", "Bus", sibling);
  device.AddProperty(new Property("irq", "IRQ", "12"));
  ASSERT_EQ(device.GetClassName(), "special");

  // The copy is a plain FakeDevice made from a derived object. Name, labels, busy flag,
  // interfaces, tests and diagnoses come along, but the class name goes back to "device" and the
  // properties are left out.
  const FakeDevice copy(device);
  EXPECT_EQ(copy.GetName(), "mouse0");
  EXPECT_EQ(copy.GetCaption(), "Mouse");
  EXPECT_EQ(copy.GetDescription(), "Pointer");
  EXPECT_TRUE(copy.IsBusy());
  EXPECT_EQ(copy.GetClassName(), "device");
  EXPECT_TRUE(copy.GetProperties().empty());
  EXPECT_EQ(TestNames(copy), (std::vector<std::string>{"t1", "t2"}));
  // The names match while the pointers differ, so each test was duplicated; a shared pointer would
  // leave two devices owning one object.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_NE(copy.GetTests()[i], device.GetTests()[i]);
  ASSERT_EQ(copy.GetDiagnoses().size(), 1u);
  EXPECT_NE(copy.GetDiagnoses()[0], device.GetDiagnoses()[0]);
  EXPECT_EQ(copy.GetDiagnoses()[0]->GetName(), "d1");
  ASSERT_EQ(copy.GetInterfaces().size(), 1u);
  EXPECT_EQ(copy.GetInterfaces()[0].name, "usb0");
  EXPECT_EQ(copy.GetInterfaces()[0].role, sibling);

  // The second copy shows that the flag follows the source in both directions and is not simply
  // set to true.
  device.SetBusyFlag(false);
  EXPECT_FALSE(FakeDevice(device).IsBusy());
}

// The persisted bytes, built the way the stream primitives lay them out.
class Bytes {
 public:
  // Each method returns the object itself, so a whole file can be written as one chain in the
  // order of its bytes.
  Bytes& Byte(unsigned char value) {
    text.push_back(static_cast<char>(value));
    return *this;
  }
  Bytes& U64(std::uint64_t value) {
    // The lowest byte goes first: the value 1 becomes 01 followed by seven zero bytes, whatever
    // the byte order of the machine.
    for (int i = 0; i < 8; ++i) Byte(static_cast<unsigned char>(value >> (8 * i)));
    return *this;
  }
  Bytes& I32(std::int32_t value) {
    // The cast to unsigned comes before the shift so that a negative value is treated as a plain
    // bit pattern. The value 2 gives 02 00 00 00.
    for (int i = 0; i < 4; ++i) Byte(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return *this;
  }
  Bytes& Str(const std::string& value) {
    // A string is its length in eight bytes and then its characters, with no terminator, so "Cap"
    // takes 11 bytes.
    U64(value.size());
    text += value;
    return *this;
  }
  std::string text;
};

class DevicePersistence : public ::testing::Test {
 protected:
  // The object goes through the real output stream into the scratch file, and the raw bytes are
  // read back for comparison.
  std::string Save(const Persistent& object) {
    optstream out(file.c_str());
    out << &object;
    // Closing comes before reading, as buffered bytes might otherwise be missing from the file;
    // the result also reports whether the writing succeeded.
    EXPECT_TRUE(out.close());
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The caller owns the restored root object, and pointers taken from it are valid only while the
  // returned unique_ptr lives.
  std::unique_ptr<Persistent> Load() {
    iptstream in(file.c_str());
    return std::unique_ptr<Persistent>(in.ReadRoot());
  }

  ScratchDirectory scratch;
  // The initializer uses scratch, so this member has to stay below it.
  std::string file = scratch.File("device.dat");
};

TEST_F(DevicePersistence, FieldsAreWrittenInTheirFixedOrder) {
  FakeDevice device("mouse0", false);
  device.SetBusyFlag(true);
  device.SetCaption("Cap");
  device.SetDescription("Desc");
  device.AddInterface("usb0", "USB", "Bus", sibling);
  device.AddProperty(new Property("irq", "IRQ", "12"));  // transient: not in the file
  // The leading 1 says that an object follows, and then comes its class name. The second single
  // byte is the busy flag. Each list starts with its count, and the interface entry has its type
  // name but no leading presence byte. Its role is stored as a number, 2 for sibling.
  const std::string expected = Bytes()
                                   .Byte(1)
                                   .Str("FakeDevice")
                                   .Str("mouse0")
                                   .Byte(1)
                                   .Str("Cap")
                                   .Str("Desc")
                                   .U64(0)  // tests
                                   .U64(1)  // interfaces
                                   .Str("Interface")
                                   .Str("usb0")
                                   .Str("USB")
                                   .Str("Bus")
                                   .I32(2)
                                   .U64(0)  // diagnoses
                                   .text;
  EXPECT_EQ(Save(device), expected);
}

TEST_F(DevicePersistence, SearchDeviceWritesNothingOfItsOwn) {
  SearchDevice probe("mouse0");
  // Not even the device name is written: the file holds only the presence byte and the class name.
  EXPECT_EQ(Save(probe), Bytes().Byte(1).Str("SearchDevice").text);
}

TEST_F(DevicePersistence, RestoredDeviceKeepsEverythingButProperties) {
  FakeDevice device("mouse0", false);
  device.SetCaption("Mouse");
  device.SetDescription("Pointer");
  // t2 is added before t1 so that a restore which sorted the tests would be caught.
  device.AddTest(new ScriptedTest("t2", &device));
  device.AddTest(new ScriptedTest("t1", &device));
  device.AddInterface("bus", "Bus", "", parent);
  // A role outside the named ones is stored as its number and must come back as 3, neither
  // rejected nor changed.
  device.AddInterface("odd", "Odd", "", static_cast<InterfaceRole>(3));
  device.AddDiagnosis(new ScriptedDiagnosis("d1", &device));
  device.AddProperty(new Property("irq", "IRQ", "12"));
  Save(device);

  std::unique_ptr<Persistent> root = Load();
  // The pointer looks into the object that root owns, so root has to stay alive to the end of the
  // test.
  auto* restored = dynamic_cast<FakeDevice*>(root.get());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetName(), "mouse0");
  EXPECT_FALSE(restored->IsBusy());
  EXPECT_EQ(restored->GetCaption(), "Mouse");
  EXPECT_EQ(restored->GetDescription(), "Pointer");
  EXPECT_EQ(TestNames(*restored), (std::vector<std::string>{"t2", "t1"}));
  // Restored tests and diagnoses must point to the new device and not to the one that was saved.
  EXPECT_EQ(restored->GetTests()[0]->GetDevice(), restored);
  ASSERT_EQ(restored->GetInterfaces().size(), 2u);
  EXPECT_EQ(restored->GetInterfaces()[0].role, parent);
  EXPECT_EQ(static_cast<int>(restored->GetInterfaces()[1].role), 3);
  ASSERT_EQ(restored->GetDiagnoses().size(), 1u);
  EXPECT_EQ(restored->GetDiagnoses()[0]->GetDevice(), restored);
  EXPECT_TRUE(restored->GetProperties().empty());
}

// A file may hold null list elements; nothing that walks the lists may trip over them.
TEST_F(DevicePersistence, NullListElementsAreSkipped) {
  // Both the test list and the diagnosis list claim one element, and that element is a single 0
  // byte with no class name after it.
  const std::string bytes = Bytes()
                                .Byte(1)
                                .Str("FakeDevice")
                                .Str("mouse0")
                                .Byte(0)
                                .Str("Mouse")
                                .Str("")
                                .U64(1)
                                .Byte(0)  // a null test
                                .U64(0)
                                .U64(1)
                                .Byte(0)  // a null diagnosis
                                .text;
  // The stream is a temporary, so it is closed at the end of this statement and the file is
  // complete before Load() opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  std::unique_ptr<Persistent> root = Load();
  auto* device = dynamic_cast<FakeDevice*>(root.get());
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->GetTests(), std::vector<::Test*>{nullptr});
  // The empty name is the one most likely to be confused with a null element; the lookup must pass
  // over the element without dereferencing it.
  EXPECT_EQ(device->FindTest(""), nullptr);
  EXPECT_EQ(device->FindDiagnosis(""), nullptr);
  const FakeDevice copy(*device);
  // Copying keeps the null element in its place and does not try to duplicate it.
  EXPECT_EQ(copy.GetTests(), std::vector<::Test*>{nullptr});
  LoadedFakeComponent component;
  XmlObject command("<runDiagnosis/>");
  const XmlObject result(device->RunDiagnosis(command));
  // The null diagnosis is neither run nor counted against the device, so the result is the same
  // pass with no records that an empty list would give.
  EXPECT_EQ(result.GetAttributeValue("currentState", ""), "passed");
  EXPECT_TRUE(result.GetChildren().empty());
  device->AddTest(new ScriptedTest("t1", device));
  // Looking for a namesake must step over the null element, which keeps its place in front of the
  // new test.
  EXPECT_EQ(TestNames(*device), (std::vector<std::string>{"(null)", "t1"}));
}

TEST(DeviceClassName, DefaultsToTheDeviceTag) {
  EXPECT_EQ(FakeDevice("mouse0", false).GetClassName(), "device");
  EXPECT_EQ(NamedClassDevice("mouse0").GetClassName(), "special");
}

}  // namespace
