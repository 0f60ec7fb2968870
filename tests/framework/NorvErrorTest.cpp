/*
 * Checks the XML and the exception behaviour of the error and warning types. Most expectations
 * compare exact text, which fixes attribute order and escaping; others read the XML back through
 * XmlObject, so they also depend on its parser. An error takes its caption as key, its two further
 * texts as content, and its errorCode from CrossReference.
 */
#include "framework/NorvError.h"

#include <gtest/gtest.h>

#include <exception>

#include "framework/XmlObject.h"

namespace {

struct ContentCase {
  const char* text2;
  const char* text3;
  const char* content;
};

class NorvErrorContent : public ::testing::TestWithParam<ContentCase> {};

// The blank appears only between two non-empty texts: "two" and "" give "two" without a trailing
// blank.
TEST_P(NorvErrorContent, JoinsTheTwoTextsWithOneBlank) {
  const XmlObject xml(NorvError("Message", GetParam().text2, GetParam().text3).GetXml());
  EXPECT_EQ(GetParam().content, xml.GetContent());
}

INSTANTIATE_TEST_SUITE_P(Texts, NorvErrorContent,
                         ::testing::Values(ContentCase{"two", "three", "two three"}, ContentCase{"two", "", "two"},
                                           ContentCase{"", "three", "three"}, ContentCase{"", "", ""}));

TEST(NorvError, WritesErrorElementWithCodeAndUntranslatedKey) {
  NorvError error("Device busy", "mouse0", "pointerTest");
  EXPECT_EQ("<error errorCode=\"\" key=\"Device busy\">mouse0 pointerTest</error>", error.GetXml());
  // Until this call errorCode is written but empty; afterwards it is both arguments joined by a
  // colon.
  error.CrossReference("MouseDevice", "pointerTest");
  EXPECT_EQ("<error errorCode=\"MouseDevice:pointerTest\" key=\"Device busy\">mouse0 pointerTest</error>",
            error.GetXml());
  // A second call replaces the code instead of appending to it.
  error.CrossReference("frontEnd", "frontEnd");
  EXPECT_EQ("frontEnd:frontEnd", XmlObject(error.GetXml()).GetAttributeValue("errorCode", ""));
}

TEST(NorvError, MarkupInTextsIsEscaped) {
  const NorvError error("a<b", "x&y", "\"q\"");
  // Reading the XML back shows that escaping loses nothing: the parsed key is again a<b.
  const XmlObject xml(error.GetXml());
  EXPECT_EQ("error", xml.GetTag());
  EXPECT_EQ("a<b", xml.GetAttributeValue("key", ""));
  EXPECT_EQ("x&y \"q\"", xml.GetContent());
}

TEST(NorvError, IsAStandardExceptionCarryingItsMessage) {
  try {
    throw NorvError("Invalid XML", "detail", "");
  } catch (const std::exception& error) {
    EXPECT_STREQ("Invalid XML", error.what());
  }
  const NorvError copy = NorvError("Caption", "", "");
  EXPECT_EQ("Caption", copy.GetCaption());
}

TEST(FrontendError, IsANorvErrorWithoutThirdText) {
  try {
    // Thrown as the derived type and caught as the base, so handlers for NorvError also receive
    // front-end errors.
    throw FrontendError("Unknown device", "mouse9");
  } catch (const NorvError& error) {
    EXPECT_EQ("Unknown device", error.GetCaption());
    EXPECT_EQ("<error errorCode=\"\" key=\"Unknown device\">mouse9</error>", error.GetXml());
  }
}

TEST(NorvWarning, WritesWarningElement) {
  EXPECT_EQ("<warning key=\"Slow\">took &lt;long&gt;</warning>", NorvWarning("Slow", "took <long>").GetXml());
  // Empty text leaves no content, so the element closes itself.
  EXPECT_EQ("<warning key=\"Slow\"/>", NorvWarning("Slow", "").GetXml());
}

}  // namespace
