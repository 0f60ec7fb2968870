// zandrel facing what goes wrong around it: a library that cannot be loaded, replies that are
// not XML, a library that raises or returns null, odd callback messages, a reader that goes
// away. Most cases use a stand-in component that also checks every reply buffer is released
// exactly once; it reports on standard error with "fake:".
#include <gtest/gtest.h>

#include <csignal>

#include "ZandrelProcess.h"

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ZandrelProcess::Outcome RunFake(const std::vector<std::string>& arguments, ZandrelProcess::Environment environment) {
  // The library option goes before the caller's words, so these may start with further options or
  // with the command.
  std::vector<std::string> withLibrary = {"--library", ZANDREL_FAKE_COMPONENT};
  withLibrary.insert(withLibrary.end(), arguments.begin(), arguments.end());
  return RunZandrel(withLibrary, environment);
}

TEST(Loading, AMissingLibraryIsAClearError) {
  ZandrelProcess::Outcome run = RunZandrel({"--library", "/nonexistent/libzandrel.so", "catalog"});
  EXPECT_EQ(run.status, 3);
  // The expected text stops after the path, because the reason that follows is the system's own
  // wording.
  EXPECT_TRUE(Contains(run.err, "zandrel: cannot load the component library: /nonexistent/libzandrel.so: ")) << run.err;
}

TEST(Loading, ALibraryWithoutTheEntryPointsIsAClearError) {
  // The maths library loads without trouble but is no component, so this gets past loading and
  // fails at the lookup of the entry points.
  ZandrelProcess::Outcome run = RunZandrel({"--library", "libm.so.6", "catalog"});
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(Contains(run.err, "zandrel: cannot load the component library: missing entry point ")) << run.err;
}

TEST(Loading, AnInitializeThatRaisesIsReported) {
  ZandrelProcess::Outcome run = RunFake({"catalog"}, {{"ZANDREL_FAKE_INIT", "THROW"}});
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(Contains(run.err, "zandrel: the component could not start: the fake refuses to start\n")) << run.err;
}

// One reply and what zandrel must make of it. The reply reaches the component through
// ZANDREL_FAKE_REPLY, where the words THROW and NULL stand for raising an error and returning
// null. The text in out must match exactly; err need only occur in standard error, so an empty err
// accepts anything there.
struct ReplyCase {
  std::vector<std::string> arguments;
  std::string reply;
  int status;
  std::string out;
  std::string err;
};

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AreHandledWithoutCrashOrLeak) {
  const ReplyCase& c = GetParam();
  ZandrelProcess::Outcome run = RunFake(c.arguments, {{"ZANDREL_FAKE_REPLY", c.reply}});
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
  // The component writes this mark when a reply buffer is not released exactly once, so it must be
  // absent even where the reply itself is refused.
  EXPECT_FALSE(Contains(run.err, "fake:")) << run.err;
}

// With --xml the reply is printed before it is found to be broken, so that case expects output and
// status 3 together. The cases with an unknown root element fix how replies are laid out: elements
// get lines of their own, but next to text they stay inline, so that no blank is added to the
// content. Comments vanish, CDATA sections stay.
INSTANTIATE_TEST_SUITE_P(
    Fake, Replies,
    testing::Values(
        ReplyCase{{"catalog"}, "this is not XML", 3, "", "zandrel: the component's reply is not XML: this is not XML\n"},
        ReplyCase{{"--xml", "id"}, "<idResult>", 3, "<idResult>\n", "zandrel: the component's reply is not XML: <idResult>\n"},
        ReplyCase{{"run"}, "garbage", 3, "", "zandrel: the component's reply is not XML: garbage\n"},
        ReplyCase{{"send", "<x/>"}, "plain text", 3, "plain text\n", "reply is not XML"},
        ReplyCase{{"version"}, "THROW", 1, "", "zandrel: the component raised an error: the fake raised\n"},
        ReplyCase{{"catalog"}, "NULL", 3, "", "zandrel: the component's reply is not XML: \n"},
        ReplyCase{{"catalog"}, "<error errorCode=\"a:b\" key=\"Broken\">why</error>", 1, "Error: Broken [a:b]: why\n", ""},
        ReplyCase{{"id"}, "<catResult/>", 1, "No devices.\n", ""},
        ReplyCase{{"version"}, "<other><x a=\"1\"/></other>", 1, "<other>\n  <x a=\"1\" />\n</other>\n", ""},
        ReplyCase{{"version"}, "<other>\n  <x a='&lt;&amp;\"&#9;'>t &amp; &lt;&gt;</x>\n  <y/>tail<z/>\n</other>", 1,
                  "<other>\n  <x a=\"&lt;&amp;&quot;&#09;\">t &amp; &lt;&gt;</x>\n  <y />tail<z />\n</other>\n", ""},
        ReplyCase{{"version"}, "<other><![CDATA[<a>]]>b<!-- c --> </other>", 1, "<other><![CDATA[<a>]]>b</other>\n", ""},
        // A blank written as a reference is text; one written as it is, layout.
        ReplyCase{{"version"}, "<other><x>&#32;</x><y> </y></other>", 1, "<other>\n  <x> </x>\n  <y />\n</other>\n", ""}));

TEST(Callback, OddMessagesAreShownAndAnswerNothing) {
  // The three events are plain text, an unknown element and a prompt without options. A fixed
  // answer is given each time, yet none of them offers anything it could choose.
  for (const char* event : {"not xml at all", "<unknown kind=\"1\"/>", "<diagPrompt>no options</diagPrompt>"}) {
    ZandrelProcess::Outcome run = RunFake({"--answer", "0", "version"}, {{"ZANDREL_FAKE_EVENT", event}});
    EXPECT_EQ(run.status, 1) << event << run.err;  // the fake's default reply is not a version
    EXPECT_FALSE(Contains(run.err, "fake:")) << run.err;
  }
  // Repeated without a fixed answer to check that the text itself reaches the user.
  ZandrelProcess::Outcome odd = RunFake({"version"}, {{"ZANDREL_FAKE_EVENT", "not xml at all"}});
  EXPECT_TRUE(Contains(odd.err, "[message] not xml at all\n")) << odd.err;
}

TEST(Callback, AFixedAnswerThePromptDoesNotOfferIsRefusedWithItsOptions) {
  const std::string prompt = "<diagPrompt>Go on?<option caption=\"Yes\"/><option caption=\"No\"/></diagPrompt>";
  // Options are numbered from 0, so Yes is 0, No is 1, and 2 is the first number past the end.
  ZandrelProcess::Outcome refused = RunFake({"--answer", "2", "send", "<x/>"}, {{"ZANDREL_FAKE_EVENT", prompt}});
  EXPECT_EQ(refused.status, 3) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "zandrel: --answer 2 is not an option of this prompt, which offers 0 (Yes), 1 (No)\n"))
      << refused.err;
  // The refusal has to come before an answer is given, so no line may claim one.
  EXPECT_FALSE(Contains(refused.err, "answered")) << refused.err;
  EXPECT_FALSE(Contains(refused.err, "fake:")) << refused.err;

  // The same prompt with its last valid number shows that the refusal above is due to the answer
  // alone.
  ZandrelProcess::Outcome offered = RunFake({"--answer", "1", "send", "<x/>"}, {{"ZANDREL_FAKE_EVENT", prompt}});
  EXPECT_EQ(offered.status, 0) << offered.err;
  EXPECT_TRUE(Contains(offered.err, "  [0] Yes\n  [1] No\n[prompt] answered 1\n")) << offered.err;
}

TEST(Cancel, TheCancelRepliesAreReleasedOnceEach) {
  // The run answers after the cancel's reply was pushed: both buffers lie on the library's one
  // stack, and each must be released once, after both were copied.
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"--library", ZANDREL_FAKE_COMPONENT, "run"}, {{"ZANDREL_FAKE_RUN", "wait"}});
  // The signal must arrive while the run is on; sent earlier, it would not test the cancel of a
  // run.
  ASSERT_TRUE(zandrel.WaitForError("[progress] fake0 check: running 0%\n"));
  zandrel.Signal(SIGINT);
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "fake0 check: canceled\n");
  EXPECT_FALSE(Contains(run.err, "fake:")) << run.err;
}

TEST(Cancel, CtrlCOutsideARunQuitsAtOnce) {
  // No --answer is given, so the prompt waits for an entry and the interrupt finds the program
  // there. The "--" ends the options.
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"--library", ZANDREL_FAKE_COMPONENT, "--", "send", "<x/>"},
                         {{"ZANDREL_FAKE_EVENT", "<diagPrompt>wait<option caption=\"OK\"/></diagPrompt>"}}, "", true);
  ASSERT_TRUE(zandrel.WaitForError("  [0] OK — press Enter\n"));
  zandrel.Signal(SIGINT);
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  // 130 is 128 plus 2, the number of SIGINT, as shells report it. A canceled run ends with 2
  // instead.
  EXPECT_EQ(run.status, 130) << run.err;
}

TEST(Output, AReaderThatWentAwayIsReported) {
  ZandrelProcess::Outcome run = RunWithoutReader({"catalog"});
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process without a
  // word. Status 3 and the message require that the program outlives the failed write and reports
  // it.
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: cannot write the reply: Broken pipe\n")) << run.err;
}
}  // namespace
