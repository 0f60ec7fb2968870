// Command texts no front end should send, sent through the exported functions: each is read
// within bounded memory and stack, refused as "Invalid XML" when it is not XML 1.0, and every
// reply and event the library gives back is one document a conforming parser accepts.
#include <gtest/gtest.h>

#include <pthread.h>

#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "e2e/FrontEnd.h"
#include "support/ConformingParser.h"
#include "support/ScratchDirectory.h"

namespace {

const char* const versionReply = "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>";

// The reply to the command, or "raised: <what>" when the entry point raised.
std::string Answer(FrontEnd& fe, const std::string& command) {
  try {
    return fe.Execute(command);
  } catch (const std::exception& error) {
    return std::string("raised: ") + error.what();
  }
}

// Runs the call on a thread with a stack of the given size (musl's default is 128 KiB).
void OnSmallStack(std::size_t stackSize, const std::function<void()>& call) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&call)), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
}

std::string Nested(const std::string& open, const std::string& close, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

class HostileCommands : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    fe.Initialize(Init());
    fe.RegisterCallback();
  }
};

// The attribute store doubled its room on every batch of 16: 416 attributes asked for 24 GB.
TEST_F(HostileCommands, ManyAttributesAreReadInMemoryOfTheTextsSize) {
  for (int count : {416, 1000, 50000}) {
    std::string command = "<getDiagVersion";
    for (int i = 0; i < count; ++i) command += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    command += "/>";
    EXPECT_EQ(Answer(fe, command), versionReply) << count;
  }
}

// Reading, dispatching, answering and freeing a command nested to the limit fits a 256 KiB
// thread; deeper ones are refused there, also through the second reader (a comment sends the
// text to it).
TEST_F(HostileCommands, NestingLimitHoldsOnA256KiBThread) {
  struct Case {
    const char* what;
    std::string command;
    std::string answer;
  } cases[] = {
      {"at the limit", "<getDiagVersion>" + Nested("<a>", "</a>", 999) + "</getDiagVersion>", versionReply},
      {"unknown command at the limit", "<x>" + Nested("<a>", "</a>", 999) + "</x>", ""},
      {"at the limit with a comment", "<!---->" + Nested("<a x='1'>", "</a>", 1000), ""},
      {"one beyond", Nested("<a>", "</a>", 1001), "raised: Invalid XML"},
      {"a million deep", Nested("<a>", "</a>", 1000000), "raised: Invalid XML"},
      {"a million deep with a comment", "<!---->" + Nested("<a>", "</a>", 1000000), "raised: Invalid XML"},
  };
  for (const Case& c : cases) {
    std::string answer;
    OnSmallStack(256 * 1024, [&] { answer = Answer(fe, c.command); });
    if (c.answer.empty()) {
      EXPECT_EQ(Root(answer).Attribute("key"), "Invalid Command") << c.what << ": " << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
  }
}

// Characters XML 1.0 cannot carry, a CDATA end in text and bytes that are no UTF-8 were
// believed and echoed into replies that conforming parsers reject.
TEST_F(HostileCommands, TextThatIsNotXml10IsInvalidXml) {
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"control character in text", "<getDiagVersion>\x01</getDiagVersion>"},
      {"escape in an attribute", "<runTest device=\"\x1B[2J\" test=\"pointerTest\"/>"},
      {"form feed between attributes", "<getDiagVersion\x0C a='1'/>"},
      {"control character in a comment", "<!--\x7F\x08--><getDiagVersion/>"},
      {"control character in CDATA", "<getDiagVersion><![CDATA[\x02]]></getDiagVersion>"},
      {"CDATA end in text", "<getDiagVersion>]]></getDiagVersion>"},
      {"CDATA end in text of the second reader", "<!----><getDiagVersion>a]]>b</getDiagVersion>"},
      {"lone continuation byte", "<getDiagVersion>\x80</getDiagVersion>"},
      {"truncated sequence", "<getDiagVersion a='\xC3'/>"},
      {"overlong slash", "<getDiagVersion>\xC0\xAF</getDiagVersion>"},
      {"encoded surrogate", "<getDiagVersion>\xED\xA0\x80</getDiagVersion>"},
      {"beyond Unicode", "<getDiagVersion>\xF4\x90\x80\x80</getDiagVersion>"},
      {"noncharacter FFFE", "<getDiagVersion>\xEF\xBF\xBE</getDiagVersion>"},
      {"Latin-1 byte in a tag", "<getDiagVersion\xE9/>"},
      {"multiplication sign in a name", "<getDiagVersion a\xC3\x97" "b='1'/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(fe, c.command), "raised: Invalid XML") << c.what;
  // Text XML does allow still reads.
  EXPECT_EQ(Answer(fe, "<getDiagVersion a='\t]]>\xC3\xA9\xF0\x9F\x90\xAD'>\xEF\xBF\xBD<!--]]>--></getDiagVersion>"),
            versionReply);
}

// Prologs, processing instructions, document type declarations and comments that are not
// well-formed were read; a text declared Latin-1 was read as UTF-8. No document type
// declaration is read at all, so that no entity is ever declared or expanded.
TEST_F(HostileCommands, TextThatIsNotWellFormedOrDeclaresADocumentTypeIsInvalidXml) {
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"declaration after white space", " <?xml version='1.0'?><getDiagVersion/>"},
      {"declaration in the root", "<getDiagVersion><?xml version='1.0'?></getDiagVersion>"},
      {"declaration after the root", "<getDiagVersion/><?xml version='1.0'?>"},
      {"declaration without a version", "<?xml encoding='UTF-8'?><getDiagVersion/>"},
      {"declaration with an unknown part", "<?xml version='1.0' x='1'?><getDiagVersion/>"},
      {"declaration of an unknown encoding", "<?xml version='1.0' encoding='x-nope'?><getDiagVersion/>"},
      {"reserved instruction target", "<getDiagVersion><?XmL x?></getDiagVersion>"},
      {"instruction target that is no name", "<getDiagVersion><?1x y?></getDiagVersion>"},
      {"unclosed document type", "<!DOCTYPE a<getDiagVersion/>"},
      {"document type twice", "<!DOCTYPE a><!DOCTYPE a><getDiagVersion/>"},
      {"document type after the root", "<getDiagVersion/><!DOCTYPE a>"},
      {"document type", "<!DOCTYPE getDiagVersion><getDiagVersion/>"},
      {"entity declared and used", "<!DOCTYPE a [<!ENTITY e 'x'>]><getDiagVersion>&e;</getDiagVersion>"},
      {"comment holding two dashes", "<getDiagVersion><!-- a -- b --></getDiagVersion>"},
      {"comment ending in three dashes", "<getDiagVersion><!-- a ---></getDiagVersion>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(fe, c.command), "raised: Invalid XML") << c.what;
  // The declared encoding is the one read: the device name comes back in UTF-8.
  const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><runTest device='\xE9l\xE8ve' test='pointerTest'/>";
  const std::string reply = Answer(fe, latin1);
  EXPECT_NE(reply.find("device=\"\xC3\xA9l\xC3\xA8ve\""), std::string::npos) << reply;
  EXPECT_EQ(ConformingParserError(reply), "") << reply;
}

// A persistence file may bring in any bytes (it is only checked for its structure): every
// text built from them must still be XML 1.0.
TEST_F(HostileCommands, RepliesAndEventsFromAnyRestoredBytesAreXml10) {
  fe.Execute("<id/>");
  fe.Uninitialize(Save().c_str());
  std::string bytes;
  {
    std::ifstream in(state, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The first device's caption ("Mouse") follows its name.
  const std::size_t caption = bytes.find("Mouse", bytes.find("mouse0"));
  ASSERT_NE(caption, std::string::npos);
  bytes.replace(caption, 5, "\x01\x1B\xFF\xC3]");
  std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes;

  fe.Initialize(Init());
  fe.RegisterCallback();
  fe.ClearReceived();
  std::vector<std::string> texts;
  for (const char* command : {"<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"9\"/>",
                              "<cancelTest device=\"mouse0\" test=\"pointerTest\"/>", "<catalog/>",
                              "<runTest device=\"&#xFFFD;\" test=\"pointerTest\"/>"})
    texts.push_back(fe.Execute(command));
  for (const std::string& text : fe.Received()) texts.push_back(text);
  bool sawCaption = false;
  for (const std::string& text : texts) {
    EXPECT_EQ(ConformingParserError(text), "") << text;
    sawCaption |= text.find("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD]") != std::string::npos;
  }
  EXPECT_TRUE(sawCaption) << "the damaged caption reached no text";
}

}  // namespace
