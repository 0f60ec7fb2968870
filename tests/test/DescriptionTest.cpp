/*
 * Pins the XML description that a Test gives of itself through GetXmlString. Some cases compare
 * the complete text, which fixes spelling, escaping and order; others parse it into an XmlObject
 * to look at single attributes. Each case builds its own test object with a null device, so no
 * flag or parameter carries over from one to the next.
 */
#include <gtest/gtest.h>

#include "framework/xmldef.h"
#include "test/ScriptedTest.h"
#include "test/TextParameter.h"

namespace {

// The whole-text cases with romTest off expect this element as the only child.
const std::string retriesParameter =
    "<parameter name=\"retries\" caption=\"Retries\" description=\"Number of retries if test fails\" type=\"int\" "
    "min=\"0\" max=\"5\" defaultValue=\"1\"/>";

TEST(Description, PlainTestHasFourteenAttributesAndTheRetriesParameter) {
  ScriptedTest test("probe", nullptr);
  test.caption = "Probe";
  // The angle brackets and the ampersand must come out as entities, so this text checks the
  // escaping too.
  test.description = "Checks <all> & more";
  EXPECT_EQ(test.GetXmlString(),
            "<test name=\"probe\" caption=\"Probe\" description=\"Checks &lt;all&gt; &amp; more\" interactive=\"0\" "
            "requiresMedia=\"0\" requiresEquipment=\"0\" quick=\"0\" complete=\"0\" requiresWindow=\"0\" "
            "localOnly=\"0\" singleThread=\"0\" destructive=\"0\" romTest=\"0\" fieldtest=\"0\">" +
                retriesParameter + "</test>");
}

// Pairs a flag, held as a pointer to member, with its attribute name, so one test body can set any
// of them.
struct FlagCase {
  bool ScriptedTest::*flag;
  const char* attribute;
};

class DescriptionFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DescriptionFlag, EachFlagWritesItsOwnAttributeOnly) {
  ScriptedTest test("probe", nullptr);
  test.*GetParam().flag = true;
  XmlObject element(test.GetXmlString());
  // The loop checks just the attributes that are present, so the count catches a missing one: 3
  // texts and 11 flags make 14.
  ASSERT_EQ(element.GetAttributes().size(), 14u);
  for (const auto& attribute : element.GetAttributes()) {
    if (attribute.first == xmldef::name || attribute.first == xmldef::caption ||
        attribute.first == xmldef::description)
      continue;
    // With quick set, for example, quick must be 1 and the other ten flags 0, romTest among them.
    EXPECT_EQ(attribute.second, attribute.first == GetParam().attribute ? "1" : "0") << attribute.first;
  }
}

// romTest has no row here; RomTestHasNoRetriesParameter sets that flag.
INSTANTIATE_TEST_SUITE_P(
    AllFlags, DescriptionFlag,
    ::testing::Values(FlagCase{&ScriptedTest::interactive, "interactive"},
                      FlagCase{&ScriptedTest::requiresMedia, "requiresMedia"},
                      FlagCase{&ScriptedTest::requiresEquipment, "requiresEquipment"},
                      FlagCase{&ScriptedTest::quick, "quick"}, FlagCase{&ScriptedTest::complete, "complete"},
                      FlagCase{&ScriptedTest::requiresWindow, "requiresWindow"},
                      FlagCase{&ScriptedTest::localOnly, "localOnly"},
                      FlagCase{&ScriptedTest::singleThread, "singleThread"},
                      FlagCase{&ScriptedTest::destructive, "destructive"},
                      FlagCase{&ScriptedTest::fieldtest, "fieldtest"}));

TEST(Description, RomTestHasNoRetriesParameter) {
  ScriptedTest test("probe", nullptr);
  test.romTest = true;
  XmlObject element(test.GetXmlString());
  EXPECT_EQ(element.GetAttributeValue(xmldef::romTest, ""), "1");
  EXPECT_EQ(element.FindFirstMatch(xmldef::parameter, ""), nullptr);
}

// The three optional attributes come after fieldtest in a fixed order: runMeNow, disableUITime,
// unavailable.
TEST(Description, OptionalAttributesFollowTheFlagsWhenSet) {
  ScriptedTest test("probe", nullptr);
  test.runMeNow = true;
  test.disableUITime = 30;
  test.unavailable = "no media";
  EXPECT_EQ(test.GetXmlString(),
            "<test name=\"probe\" caption=\"\" description=\"\" interactive=\"0\" requiresMedia=\"0\" "
            "requiresEquipment=\"0\" quick=\"0\" complete=\"0\" requiresWindow=\"0\" localOnly=\"0\" "
            "singleThread=\"0\" destructive=\"0\" romTest=\"0\" fieldtest=\"0\" runMeNow=\"1\" disableUITime=\"30\" "
            "unavailable=\"no media\">" +
                retriesParameter + "</test>");
}

TEST(Description, OptionalAttributesAreLeftOutWhenNotSet) {
  // Zero and negative times both count as not set, so neither may produce the attribute.
  for (int disableUITime : {0, -5}) {
    ScriptedTest test("probe", nullptr);
    test.disableUITime = disableUITime;
    XmlObject element(test.GetXmlString());
    EXPECT_FALSE(element.HasAttribute(xmldef::runMeNow));
    EXPECT_FALSE(element.HasAttribute(xmldef::disableUITime)) << disableUITime;
    EXPECT_FALSE(element.HasAttribute(xmldef::unavailable));
  }
}

TEST(Description, OwnParametersFollowTheRetriesParameter) {
  // Declared before the test, so they are destroyed after it and the pointers given to it stay
  // valid.
  TextParameter first("speed", "Speed", "How fast");
  TextParameter second("depth", "Depth", "How deep");
  ScriptedTest test("probe", nullptr);
  // With romTest on, the retries element is absent, so the two added parameters are the only
  // children, in the order they were added.
  test.romTest = true;
  test.AddParameter(&first);
  test.AddParameter(&second);
  EXPECT_EQ(test.GetXmlString(),
            "<test name=\"probe\" caption=\"\" description=\"\" interactive=\"0\" requiresMedia=\"0\" "
            "requiresEquipment=\"0\" quick=\"0\" complete=\"0\" requiresWindow=\"0\" localOnly=\"0\" "
            "singleThread=\"0\" destructive=\"0\" romTest=\"1\" fieldtest=\"0\">"
            "<parameter name=\"speed\" caption=\"Speed\" description=\"How fast\" type=\"string\" "
            "defaultValue=\"dflt\"/><parameter name=\"depth\" caption=\"Depth\" description=\"How deep\" "
            "type=\"string\" defaultValue=\"dflt\"/></test>");
}

}  // namespace
