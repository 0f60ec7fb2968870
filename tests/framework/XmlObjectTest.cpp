/*
 * Exercises XmlObject in both directions: text to element tree, and tree back to text. The parse
 * tables fix which content survives, the canonical form written back, and the error and offset for
 * malformed input. The write tables demand output that a separate conforming parser accepts, even
 * when tags, names or content hold what XML 1.0 cannot carry. Round trips join the two halves by
 * parsing what was written and comparing the trees. The remaining tests cover attributes,
 * properties, searching below an element and integer formatting.
 */
#include "framework/XmlObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <stdexcept>

#include "framework/NorvError.h"
#include "support/ConformingParser.h"

namespace {

// Builds an element without attributes or children; an empty tag is allowed and has its own
// meaning when written.
XmlObject Element(const std::string& tag, const std::string& content = "") {
  XmlObject object;
  object.SetTag(tag);
  object.SetContent(content);
  return object;
}

// Whole-element equality with a readable path to the first difference.
::testing::AssertionResult SameElement(const XmlObject& a, const XmlObject& b, const std::string& path = "") {
  // The path grows with each level of recursion, so a difference in c inside b inside a is
  // reported at /a/b/c.
  const std::string here = path + "/" + a.GetTag();
  if (a.GetTag() != b.GetTag()) return ::testing::AssertionFailure() << here << ": tag " << b.GetTag();
  if (a.GetContent() != b.GetContent())
    return ::testing::AssertionFailure() << here << ": content [" << a.GetContent() << "] vs [" << b.GetContent()
                                         << "]";
  if (a.GetAttributes() != b.GetAttributes()) return ::testing::AssertionFailure() << here << ": attributes differ";
  // Must come before the loop, which uses the child count of a to index the children of b.
  if (a.GetChildren().size() != b.GetChildren().size())
    return ::testing::AssertionFailure() << here << ": child count " << a.GetChildren().size() << " vs "
                                         << b.GetChildren().size();
  for (std::size_t i = 0; i < a.GetChildren().size(); ++i) {
    auto result = SameElement(a.GetChildren()[i], b.GetChildren()[i], here);
    if (!result) return result;
  }
  return ::testing::AssertionSuccess();
}

// One input text with the content and the canonical text it must lead to. The two are checked
// apart because content is held decoded, while the written form escapes it again.
struct ParseCase {
  const char* name;
  std::string text;
  std::string content;  // of the root
  std::string written;
};

// GoogleTest finds this overload by argument type and prints the case name instead of a dump of
// the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class XmlParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParse, ReadsContentAndWritesCanonicalText) {
  // The constructor parses and throws NorvError on malformed text, which would fail the case here.
  const XmlObject object(GetParam().text);
  EXPECT_EQ(GetParam().content, object.GetContent());
  EXPECT_EQ(GetParam().written, object.GetXmlString());
}

// Literal white space counts as content only right before the end tag of an element that has no
// other content and no child; elsewhere a run of nothing but blanks is layout and is dropped. One
// character reference in the run makes all of it content, so a reference to 32 followed by a tab
// stays as blank and tab. Content is written in one piece ahead of the children, so text on both
// sides of a child is joined. In the Latin-1 name case both odd letters become underscores, and
// the renamed attribute gives way to the real b_.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlParse,
    ::testing::Values(
        ParseCase{"Empty", "<a/>", "", "<a/>"},
        ParseCase{"SkipsDeclarationCommentsAndPIs",
                  "<?xml version=\"1.0\"?>\n<!-- c --><a x='1'><?pi data?><b/><!--d--></a>\n<!-- tail -->", "",
                  "<a x=\"1\"><b/></a>"},
        ParseCase{"ConcatenatesTextAndCdata", "<a>x<![CDATA[<y>&]]>z<b/>w</a>", "x<y>&zw",
                  "<a>x&lt;y&gt;&amp;zw<b/></a>"},
        ParseCase{"DropsLayoutBetweenElements", "<a>\n  <b>\n    <c/>\n  </b>\n</a>", "", "<a><b><c/></b></a>"},
        ParseCase{"KeepsWhiteSpaceThatIsAllTheContent", "<a> </a>", " ", "<a>&#32;</a>"},
        ParseCase{"ResolvesReferences", "<a>&#x41;&#66;&lt;&gt;&amp;&apos;&quot;&#x20AC;</a>",
                  "AB<>&'\"\xE2\x82\xAC", "<a>AB&lt;&gt;&amp;'&quot;\xE2\x82\xAC</a>"},
        ParseCase{"NormalisesLineEnds", "<a>l1\r\nl2\rl3</a>", "l1\nl2\nl3", "<a>l1\nl2\nl3</a>"},
        ParseCase{"AttributeCharacterReferencesSurvive", "<a v='&#9;&#10;&#13;'/>", "",
                  "<a v=\"&#9;&#10;&#13;\"/>"},
        ParseCase{"LiteralWhiteSpaceInAttributeBecomesBlank", "<a v='x\ty\nz'/>", "", "<a v=\"x y z\"/>"},
        ParseCase{"Utf8PassesThrough", "<a n='\xC3\xBC'>\xE2\x82\xAC</a>", "\xE2\x82\xAC",
                  "<a n=\"\xC3\xBC\">\xE2\x82\xAC</a>"},
        ParseCase{"KeepsAttributeOrder", "<a z='1' a='2' m=\"3\"/>", "", "<a z=\"1\" a=\"2\" m=\"3\"/>"},
        ParseCase{"BlankBeforeTheEndTagIsAllTheContent", "<a><!--c--><?p?>\n</a>", "\n", "<a>&#10;</a>"},
        ParseCase{"BlankBeforeACommentIsLayout", "<a> <!--c--></a>", "", "<a/>"},
        ParseCase{"BlankAfterCdataIsLayout", "<a><![CDATA[x]]> </a>", "x", "<a>x</a>"},
        ParseCase{"BlankAfterTextAndACommentIsLayout", "<a>x<!--c--> </a>", "x", "<a>x</a>"},
        ParseCase{"ReferenceToABlankIsContent", "<a><b/>&#32;\t</a>", " \t", "<a>&#32;&#9;<b/></a>"},
        ParseCase{"DeclaredLatin1IsRead", "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE9'>\xFC</a>",
                  "\xC3\xBC", "<a v=\"\xC3\xA9\">\xC3\xBC</a>"},
        ParseCase{"Latin1NameLettersThatXmlHasNot",
                  "<?xml version='1.0' encoding='ISO-8859-1'?><a\xBA b\xB5='1' b_='2'>\xAA</a\xBA>", "\xC2\xAA",
                  "<a_ b_=\"2\">\xC2\xAA</a_>"},
        ParseCase{"DeclaredUtf8IsRead", "<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes'?><a>\xC3\xBC</a>",
                  "\xC3\xBC", "<a>\xC3\xBC</a>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening tags take 3 characters each and closing tags 4. At depth 1001 the first tag beyond the
// limit of 1000 therefore starts at offset 1000 * 3 = 3000, which the malformed cases expect.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Leaves the start tag open so that the caller can finish it: with a bare end for a valid element,
// or with a second a7 first for a duplicate. A count of 2 gives the attributes a0='0' and a1='1'.
std::string ManyAttributes(int count) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return text;
}

struct MalformedCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold a NUL byte and the text
  // after it.
  std::string text;
  long offset;  // -1: only that some offset is named
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class XmlMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(XmlMalformed, RaisesInvalidXmlWithOffset) {
  try {
    XmlObject object(GetParam().text);
    // Reached only when the constructor accepted the text. An exception of another type is not
    // caught here and fails the test as well.
    FAIL() << "parsed: " << object.GetXmlString();
  } catch (const NorvError& error) {
    EXPECT_EQ("Invalid XML", error.GetCaption());
    // The error's own XML goes through the same parser, so the report has to be well formed even
    // when the rejected text held bad bytes.
    const XmlObject xml(error.GetXml());
    EXPECT_EQ("Invalid XML", xml.GetAttributeValue("key", ""));
    std::smatch match;
    // Kept in a named string because match holds iterators into it, which a temporary would leave
    // dangling.
    const std::string content = xml.GetContent();
    ASSERT_TRUE(std::regex_search(content, match, std::regex(".+ at offset ([0-9]+)$"))) << content;
    if (GetParam().offset >= 0) {
      EXPECT_EQ(GetParam().offset, std::stol(match[1])) << content;
    }
  }
}

// Offsets count bytes from 0 and name the place where parsing could not go on. A reference with a
// bad value or unknown name is reported at its ampersand, but one without its semicolon where that
// was expected: after three characters of start tag and four of reference, at 7. A CDATA end in
// text is reported at its last character. Every DOCTYPE is refused, even a plain one: the
// declaration and line break take 22 bytes and the DOCTYPE up to its name 11, giving 33. The case
// a million deep shows that the depth limit stops the parser early.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlMalformed,
    ::testing::Values(MalformedCase{"UnclosedTag", "<a><b></a>", -1}, MalformedCase{"UnclosedRoot", "<a>", -1},
                      MalformedCase{"TwoRoots", "<a/><b/>", 4}, MalformedCase{"Empty", "", 0},
                      MalformedCase{"OnlyWhiteSpace", " \n", 2}, MalformedCase{"OnlyAComment", "<!-- x -->", 10},
                      MalformedCase{"GarbageAfterRoot", "<a/>junk", 4}, MalformedCase{"TextBeforeRoot", "x<a/>", 1},
                      MalformedCase{"CdataAfterRoot", "<a/><![CDATA[x]]>", -1},
                      MalformedCase{"UnknownEntity", "<a>x&bad;</a>", 4},
                      MalformedCase{"BareAmpersand", "<a>fish & chips</a>", 9},
                      MalformedCase{"UnterminatedReference", "<a>&amp</a>", 7},
                      MalformedCase{"ReferenceToNul", "<a>&#0;</a>", 3},
                      MalformedCase{"ReferenceBeyondUnicode", "<a>&#x110000;</a>", 3},
                      MalformedCase{"BadEntityInAttribute", "<a v='&nope;'/>", -1},
                      MalformedCase{"LessThanInAttribute", "<a v='<'/>", -1},
                      MalformedCase{"DuplicateAttribute", "<a v='1' v='2'/>", -1},
                      MalformedCase{"DuplicateAmongMany", ManyAttributes(40) + " a7='x'/>", -1},
                      MalformedCase{"EmbeddedNul", std::string("<a/>\0<b/>", 9), 4},
                      MalformedCase{"MismatchedTags", "<a></b>", -1},
                      MalformedCase{"UnquotedAttribute", "<a v=1/>", -1},
                      MalformedCase{"ControlCharacter", "<a>x\x01</a>", 4},
                      MalformedCase{"ControlCharacterInAttribute", "<a v='\x1F'/>", 6},
                      MalformedCase{"ControlCharacterInComment", "<!--\x08--><a/>", 4},
                      MalformedCase{"TruncatedUtf8", "<a>\xC3</a>", 3},
                      MalformedCase{"Utf8OfASurrogate", "<a>\xED\xA0\x80</a>", 3},
                      MalformedCase{"OverlongUtf8", "<a>\xE0\x80\xBC</a>", 3},
                      MalformedCase{"NoncharacterFFFF", "<a>\xEF\xBF\xBF</a>", 3},
                      MalformedCase{"CdataEndInText", "<a>x]]></a>", 6},
                      MalformedCase{"CdataEndInLaterText", "<a>x<b/>y]]>z</a>", 11},
                      MalformedCase{"SignInATagName", "<a\xC3\x97/>", -1},
                      MalformedCase{"NameStartingWithACombiningMark", "<a \xCC\x81x='1'/>", -1},
                      MalformedCase{"DeclarationAfterWhiteSpace", " <?xml version='1.0'?><a/>", -1},
                      MalformedCase{"DeclarationInTheRoot", "<a><?xml version='1.0'?></a>", -1},
                      MalformedCase{"DeclarationAfterTheRoot", "<a/><?xml version='1.0'?>", -1},
                      MalformedCase{"DeclarationTwice", "<?xml version='1.0'?><?xml version='1.0'?><a/>", -1},
                      MalformedCase{"DeclarationWithoutVersion", "<?xml encoding='UTF-8'?><a/>", -1},
                      MalformedCase{"DeclarationWithAnUnknownPart", "<?xml version='1.0' x='1'?><a/>", -1},
                      MalformedCase{"DeclarationUnclosed", "<?xml version='1.0'<a/>", -1},
                      MalformedCase{"DeclaredUnknownEncoding", "<?xml version='1.0' encoding='x-nope'?><a/>", -1},
                      MalformedCase{"Latin1BytesDeclaredUtf8", "<?xml version='1.0' encoding='UTF-8'?><a>\xFC</a>", -1},
                      MalformedCase{"ReservedInstructionTarget", "<a><?XmL x?></a>", -1},
                      MalformedCase{"InstructionTargetNoName", "<a><?1x y?></a>", -1},
                      MalformedCase{"InstructionWithoutTarget", "<a><? x?></a>", -1},
                      MalformedCase{"DoctypeUnclosed", "<!DOCTYPE a<a/>", -1},
                      MalformedCase{"DoctypeTwice", "<!DOCTYPE a><!DOCTYPE a><a/>", 11},
                      MalformedCase{"DoctypeAfterTheRoot", "<a/><!DOCTYPE a>", -1},
                      MalformedCase{"AnyDoctype", "<?xml version='1.0'?>\n<!DOCTYPE a><a/>", 33},
                      MalformedCase{"DoctypeDeclaringAnEntity", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", 12},
                      MalformedCase{"CommentHoldingTwoDashes", "<a><!-- a -- b --></a>", -1},
                      MalformedCase{"CommentEndingInThreeDashes", "<a><!-- a ---></a>", -1},
                      MalformedCase{"NestedTooDeeply", Nested(1001), 3000},
                      MalformedCase{"NestedAMillionDeep", Nested(1000000), 3000}),
    [](const auto& info) { return std::string(info.param.name); });

// An element built in code rather than parsed, so it can hold characters that the parser would
// have normalised away.
struct RoundTripCase {
  const char* name;
  XmlObject element;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class XmlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(XmlRoundTrip, ReparsingGivesTheSameElement) {
  const std::string text = GetParam().element.GetXmlString();
  // Comparing trees instead of texts catches a loss that would look the same when written twice.
  EXPECT_TRUE(SameElement(GetParam().element, XmlObject(text))) << text;
}

// The value goes into an attribute named v on an otherwise empty element.
RoundTripCase WithAttribute(const char* name, const std::string& value) {
  XmlObject object = Element("a");
  object.SetAttribute("v", value);
  return {name, object};
}

// The parent and its first child get the same content, and the second child none, so the content
// is tested both beside children and alone.
RoundTripCase WithChildren(const char* name, const std::string& content) {
  XmlObject object = Element("a", content);
  object.AddObject(Element("b", content));
  object.AddObject(Element("c"));
  return {name, object};
}

// These hold only if the writer escapes what the parser would change. A carriage return written as
// it is would come back as a line feed, and a tab or line feed in an attribute as a blank. White
// space that is all the content beside children would be dropped as layout. The split literals
// keep a hex escape from swallowing a following letter that is also a hex digit, as in 9F before
// e.
INSTANTIATE_TEST_SUITE_P(
    Elements, XmlRoundTrip,
    ::testing::Values(RoundTripCase{"Bare", Element("a")},
                      RoundTripCase{"MarkupInContent", Element("a", "<b>&amp;\"'</b> & >")},
                      RoundTripCase{"ControlWhiteSpaceInContent", Element("a", "l1\r\nl2\rl3\tend\n")},
                      RoundTripCase{"OnlyWhiteSpaceContent", Element("a", " \t\r\n ")},
                      RoundTripCase{"CdataTerminatorInContent", Element("a", "]]>")},
                      RoundTripCase{"Utf8Content", Element("a", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x90\xAD")},
                      WithAttribute("EmptyAttribute", ""), WithAttribute("MarkupInAttribute", "<&>\"'"),
                      WithAttribute("WhiteSpaceInAttribute", " a\tb\nc\rd "),
                      WithAttribute("Utf8Attribute", "\xC3\xA4\xE2\x82\xAC"),
                      WithChildren("ContentBeforeChildren", "text"),
                      WithChildren("WhiteSpaceContentWithChildren", "  "),
                      WithChildren("EdgeBlanksWithChildren", " x ")),
    [](const auto& info) { return std::string(info.param.name); });

// The same count as in the duplicate case above, here without a duplicate, so a large number of
// attributes alone is no error.
TEST(XmlObjectParse, ManyAttributesKeepTheirOrder) {
  const XmlObject object(ManyAttributes(40) + "/>");
  // Has to stop the test on a wrong count, since the loop below indexes up to 39.
  ASSERT_EQ(40u, object.GetAttributes().size());
  for (int i = 0; i < 40; ++i) EXPECT_EQ("a" + std::to_string(i), object.GetAttributes()[i].first);
  EXPECT_EQ("39", object.GetAttributeValue("a39", ""));
}

TEST(XmlObjectParse, AcceptsNestingUpToTheLimit) {
  const std::string text = Nested(1000);
  // The input has 1000 * 7 = 7000 characters. The innermost pair of tags takes 7 and is written as
  // an empty element of 4, which leaves 6997.
  EXPECT_EQ(text.size() - 3, XmlObject(text).GetXmlString().size());  // the innermost one writes <a/>
}

// Other units build replies while they are statically initialised.
const std::string writtenDuringStaticInitialisation = [] {
  // This runs before main, and the language sets no order between the static objects of different
  // source files. Parsing and writing must therefore not rely on a static object that may still be
  // unconstructed. The reference in the attribute and the new content make the parser decode and
  // the writer escape.
  XmlObject object = XmlObject("<a v='&lt;'>x</a>");
  object.SetContent("<&>");
  return object.GetXmlString();
}();

TEST(XmlObjectWrite, WorksDuringStaticInitialisation) {
  EXPECT_EQ("<a v=\"&lt;\">&lt;&amp;&gt;</a>", writtenDuringStaticInitialisation);
}

// NUL bytes vanish, while other forbidden control characters are replaced by a visible character
// in the table below. The explicit lengths are needed because a literal alone would end at the
// first NUL.
TEST(XmlObjectWrite, LeavesOutNulBytes) {
  XmlObject object = Element("a", std::string("x\0y", 3));
  object.SetAttribute("v", std::string("\0", 1));
  EXPECT_EQ("<a v=\"\">xy</a>", object.GetXmlString());
}

// An element that may hold anything, and the exact text it must turn into.
struct Xml10Case {
  const char* name;
  XmlObject element;
  std::string written;
};

void PrintTo(const Xml10Case& c, std::ostream* out) { *out << c.name; }

class XmlObjectWriteXml10 : public ::testing::TestWithParam<Xml10Case> {};

// A conforming parser rejects the whole reply for one such character or name.
TEST_P(XmlObjectWriteXml10, WritesOnlyWhatXml10Carries) {
  const std::string text = GetParam().element.GetXmlString();
  EXPECT_EQ(GetParam().written, text);
  // An empty string means that the parser found no error. This check stands apart from the
  // expected text, so a wrong expectation in the table cannot hide output that is not well formed.
  EXPECT_EQ("", ConformingParserError(text)) << text;
}

// Sets the attributes in the given order under their raw names; the order matters where two names
// become the same one on writing.
Xml10Case WithAttributes(const char* name, std::vector<std::pair<std::string, std::string>> attributes,
                         const std::string& written) {
  XmlObject object = Element("t");
  for (const auto& attribute : attributes) object.SetAttribute(attribute.first, attribute.second);
  return {name, object, written};
}

// The UTF-8 bytes of U+FFFD, the replacement character, which the writer puts in place of what XML
// 1.0 forbids in content and values.
const std::string fffd = "\xEF\xBF\xBD";

// Each byte that is not part of valid UTF-8 gets its own replacement, so an encoded surrogate
// gives three, while the well-formed noncharacter gives one for its three bytes. In names a bad
// character becomes an underscore, and a leading digit gets one in front. Names may then collide,
// and XML forbids duplicates: a real name beats a renamed one even if it was set later, and of two
// renamed ones the first stays. So a b with value 1 is dropped in favour of a_b with value 2.
INSTANTIATE_TEST_SUITE_P(
    Elements, XmlObjectWriteXml10,
    ::testing::Values(
        Xml10Case{"ControlCharactersInContent", Element("a", "a\x01" "b\x1F" "c\x7F"), "<a>a" + fffd + "b" + fffd + "c\x7F</a>"},
        Xml10Case{"BytesThatAreNoUtf8", Element("a", "\xFF\xC3(\xE2\x82"), "<a>" + fffd + fffd + "(" + fffd + fffd + "</a>"},
        Xml10Case{"Utf8OfASurrogate", Element("a", "\xED\xA0\x80"), "<a>" + fffd + fffd + fffd + "</a>"},
        Xml10Case{"NoncharacterGoesWhole", Element("a", "x\xEF\xBF\xBEy"), "<a>x" + fffd + "y</a>"},
        Xml10Case{"CdataEndInContent", Element("a", "]]>"), "<a>]]&gt;</a>"},
        Xml10Case{"ActionTextAsTag", Element("Replace the mouse"), "<Replace_the_mouse/>"},
        Xml10Case{"TagBeginningWithADigit", Element("1st", "x"), "<_1st>x</_1st>"},
        Xml10Case{"TagOfOnlyPunctuation", Element("<>"), "<__/>"},
        Xml10Case{"SignInATag", Element("a\xC3\x97" "b"), "<a_b/>"},
        Xml10Case{"NoUtf8InATag", Element("\xFFx"), "<_x/>"},
        Xml10Case{"Utf8NameIsKept", Element("\xC3\xA9l\xC3\xA8ve"), "<\xC3\xA9l\xC3\xA8ve/>"},
        WithAttributes("ControlCharacterInAttribute", {{"v", "\x0B\t"}}, "<t v=\"" + fffd + "&#9;\"/>"),
        WithAttributes("EmptyAttributeName", {{"", "v"}}, "<t _=\"v\"/>"),
        WithAttributes("RenamedAttributeYieldsToTheRealName", {{"a b", "1"}, {"a_b", "2"}, {"c=d", "3"}},
                       "<t a_b=\"2\" c_d=\"3\"/>"),
        WithAttributes("TwoRenamedToOneName", {{"x y", "1"}, {"x<y", "2"}}, "<t x_y=\"1\"/>")),
    [](const auto& info) { return std::string(info.param.name); });

// Fixes the order of the output: attributes as they were set, then the content, then the children.
TEST(XmlObjectWrite, NestedElementsWithContentAndAttributes) {
  XmlObject root = Element("reply", "ok");
  root.SetAttribute("n", "1");
  root.SetAttribute("m", "2");
  XmlObject child = Element("child");
  // Each subtree is complete before it is added to its parent, so the result does not depend on
  // whether AddObject copies.
  child.AddObject(Element("leaf", "x"));
  root.AddObject(child);
  EXPECT_EQ("<reply n=\"1\" m=\"2\">ok<child><leaf>x</leaf></child></reply>", root.GetXmlString());
}

// An element with an empty tag acts as a group: its content and children appear where it stands,
// without tags around them, and the content is still escaped.
TEST(XmlObjectWrite, ElementWithoutTagWritesItsContentAndChildrenInPlace) {
  // With no tag, content or children nothing is written, not even an empty element.
  EXPECT_EQ("", XmlObject().GetXmlString());
  XmlObject group = Element("", "a&b");
  group.AddObject(Element("x"));
  group.AddObject(Element("y"));
  XmlObject root = Element("root");
  root.AddObject(group);
  EXPECT_EQ("a&amp;b<x/><y/>", group.GetXmlString());
  EXPECT_EQ("<root>a&amp;b<x/><y/></root>", root.GetXmlString());
}

// Setting an existing name changes the value but keeps its position, so first still comes before
// second. Names are case-sensitive. The default stands in for an absent attribute only; one that
// is set to an empty string returns that empty string.
TEST(XmlObjectAttributes, SetReplacesInPlaceAndGetFallsBackToDefault) {
  XmlObject object = Element("a");
  object.SetAttribute("first", "1");
  object.SetAttribute("second", "2");
  object.SetAttribute("first", "3");
  EXPECT_EQ("<a first=\"3\" second=\"2\"/>", object.GetXmlString());
  EXPECT_EQ("3", object.GetAttributeValue("first", "d"));
  EXPECT_EQ("d", object.GetAttributeValue("third", "d"));
  EXPECT_TRUE(object.HasAttribute("second"));
  EXPECT_FALSE(object.HasAttribute("Second"));
  object.SetAttribute("empty", "");
  EXPECT_TRUE(object.HasAttribute("empty"));
  EXPECT_EQ("", object.GetAttributeValue("empty", "d"));
}

// Passes int, unsigned and long to cover the integer types callers may use. Digits above 9 are
// lower case and no prefix is added, so 255 in base 16 is ff.
TEST(XmlObjectAttributes, IntegerInTheGivenBase) {
  XmlObject object = Element("a");
  object.SetAttribute("dec", 42, 10);
  object.SetAttribute("hex", 255u, 16);
  object.SetAttribute("neg", -3L, 10);
  EXPECT_EQ("<a dec=\"42\" hex=\"ff\" neg=\"-3\"/>", object.GetXmlString());
}

// Properties become children in the order they were added. A last argument of 0 leaves the flags
// attribute out altogether instead of writing a zero.
TEST(XmlObjectProperty, AddsPropertyChildWithFlagsOnlyWhenSet) {
  XmlObject device = Element("device");
  device.AddProperty("irq", "IRQ", "12", 0);
  device.AddProperty("vendor", "Vendor", "A&B", 5);
  EXPECT_EQ(
      "<device><property name=\"irq\" caption=\"IRQ\" value=\"12\"/>"
      "<property name=\"vendor\" caption=\"Vendor\" value=\"A&amp;B\" flags=\"5\"/></device>",
      device.GetXmlString());
}

class XmlFind : public ::testing::Test {
 protected:
  // <t name="root"><x><t name="deep"/></x><t name="second" id=""/><t name="retries"/></t>
  XmlFind()
      : root(XmlObject("<t name='root'><x><t name='deep'/></x><t name='second' id=''/><t name='retries'/></t>")) {}
  // GoogleTest builds a new fixture for each test, so changes here do not carry over. The finders
  // return pointers to elements inside this tree, which are valid only while it lives and its
  // child lists stay unchanged.
  XmlObject root;
};

// The search goes down into a child before it moves on to the next sibling, so deep, nested inside
// x, is found ahead of second. No match gives a null pointer.
TEST_F(XmlFind, FirstMatchIsADescendantInDocumentOrder) {
  ASSERT_NE(nullptr, root.FindFirstMatch("t", ""));
  EXPECT_EQ("deep", root.FindFirstMatch("t", "")->GetAttributeValue("name", ""));
  EXPECT_EQ(nullptr, root.FindFirstMatch("missing", ""));
  const XmlObject& constRoot = root;
  // Calls the const overload and compares addresses, which proves that the element in the tree is
  // returned and not a copy.
  EXPECT_EQ(&root.GetChildren()[0].GetChildren()[0], constRoot.FindFirstMatch("t", "@name='deep'"));
}

// Both quote styles are accepted and values compare case-sensitively. An empty condition, used in
// the test above, matches on the tag alone.
TEST_F(XmlFind, ConditionOnAttributeValue) {
  XmlObject* retries = root.FindFirstMatch("t", "@name='retries'");
  ASSERT_NE(nullptr, retries);
  EXPECT_EQ(&root.GetChildren()[2], retries);
  EXPECT_EQ(retries, root.FindFirstMatch("t", "@name=\"retries\""));
  EXPECT_EQ(nullptr, root.FindFirstMatch("t", "@name='root'"));  // not the element itself
  EXPECT_EQ(nullptr, root.FindFirstMatch("t", "@name='Retries'"));
  EXPECT_EQ(nullptr, root.FindFirstMatch("x", "@name=''"));  // an absent attribute is not an empty one
  EXPECT_EQ(&root.GetChildren()[1], root.FindFirstMatch("t", "@id=''"));
}

// A malformed condition must throw rather than return null, as a caller would otherwise take a
// typing error for a missing element. The list covers a missing at sign, value, quotes and name,
// unequal quotes and an unclosed value.
TEST_F(XmlFind, MalformedConditionIsAnError) {
  for (const char* condition : {"name='x'", "@name", "@name=x", "@name='x\"", "@='x'", "@name='x"})
    EXPECT_THROW(root.FindFirstMatch("t", condition), NorvError) << condition;
}

// The root also has the tag t but is not listed, which makes three matches and not four.
TEST_F(XmlFind, FindObjectsListsEveryDescendantInDocumentOrder) {
  const std::vector<XmlObject*> found = root.FindObjects("t");
  // Has to stop the test on a wrong count, because the lines below index the result.
  ASSERT_EQ(3u, found.size());
  EXPECT_EQ("deep", found[0]->GetAttributeValue("name", ""));
  EXPECT_EQ("second", found[1]->GetAttributeValue("name", ""));
  EXPECT_EQ("retries", found[2]->GetAttributeValue("name", ""));
  EXPECT_TRUE(root.FindObjects("none").empty());
}

struct IntegerCase {
  long long value;
  int base;
  const char* text;
};

class FormatIntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(FormatIntegerTable, WritesDigitsOfTheBase) {
  EXPECT_EQ(GetParam().text, FormatInteger(GetParam().value, GetParam().base));
}

// The minimum is the hard value: its magnitude, 2 to the power of 63, does not fit in a long long,
// so negating it before taking digits would overflow. Zero must still give one digit. Negative
// numbers get a minus sign and the digits of their magnitude, not two's complement, so -5 in base
// 2 is -101, from 4 + 1. In base 36 the letter z stands for 35, and 36 is the first value with two
// digits.
INSTANTIATE_TEST_SUITE_P(Values, FormatIntegerTable,
                         ::testing::Values(IntegerCase{0, 10, "0"}, IntegerCase{0, 2, "0"},
                                           IntegerCase{255, 16, "ff"}, IntegerCase{-5, 2, "-101"},
                                           IntegerCase{35, 36, "z"}, IntegerCase{36, 36, "10"},
                                           IntegerCase{LLONG_MAX, 10, "9223372036854775807"},
                                           IntegerCase{LLONG_MIN, 10, "-9223372036854775808"},
                                           IntegerCase{LLONG_MIN, 2,
                                                       "-1000000000000000000000000000000000000000000000000000000000000000"},
                                           IntegerCase{LLONG_MAX, 36, "1y2p0ij32e8e7"}));

// Ten digits and 26 letters allow bases up to 36. Below 2 repeated division does not work: base 1
// never shrinks the value, and base 0 would divide by zero.
TEST(FormatInteger, RefusesBasesOutsideTwoToThirtySix) {
  for (int base : {-2, 0, 1, 37}) EXPECT_THROW(FormatInteger(1, base), std::invalid_argument) << base;
}

}  // namespace
