// zandrel's subcommands against the built library: catalogue, identification, version and raw
// commands, readable and as XML, and the usage errors.
#include <gtest/gtest.h>
#include <optional>
#include "zandrel/XmlNode.h"

#include "ZandrelProcess.h"

namespace {
// Runs the zandrel program once or twice in each test and compares its exit status, standard
// output and standard error with fixed text or with a second run. Replies go to standard output,
// while event lines and messages are looked for on standard error, so most checks hold one stream
// against what belongs on it. XML replies pass through Root, which records a failure but still
// returns the node when the text does not parse. Two parameterized suites carry the tables:
// Machines runs the classic identification on fixture device lists, and Usage feeds command lines
// that must be refused before a library is loaded.
XmlNode Root(const std::string& text) {
  XmlNode root = XmlNode::Parse(text);
  EXPECT_TRUE(root) << text;
  return root;
}

TEST(Catalog, ReadableListsTheTemplateMouseAndItsTest) {
  ZandrelProcess::Outcome run = RunZandrel({"catalog"});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match only at index 0, so this asks whether the output starts with
  // the mouse line; find would also accept it further down.
  EXPECT_EQ(run.out.rfind("mouse: Mouse - Device\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("  Category: Input Devices|Mouse\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Test pointerTest: Mouse Pointer Test\n"), std::string::npos) << run.out;
  // The other catalogue lines are matched with their indentation and line end; this one fixes only
  // the wording, range and default.
  EXPECT_NE(run.out.find("Parameter retries: Retries (int, 0..5, default 0)"), std::string::npos) << run.out;
  // Events go to standard error, one line each, and never into the reply.
  EXPECT_NE(run.err.find("[event] Building Catalog\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[event] Device Discovered: Mouse - Device\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("[event]"), std::string::npos);
}

TEST(Catalog, XmlIsTheReplyAsSent) {
  ZandrelProcess::Outcome run = RunZandrel({"--xml", "catalog"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.back(), '\n');
  // The first newline has to be the last character, so a reply broken over several lines fails
  // even though it would still parse.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line, as the component wrote it";
  XmlNode root = Root(run.out);
  EXPECT_EQ(root.Name(), "catResult");
  // Fatal, because the checks below read the device through Child and mean something only when
  // there is exactly one.
  ASSERT_EQ(root.Children("device").size(), 1u);
  EXPECT_EQ(root.Child("device").Attribute("name"), "mouse");
  EXPECT_EQ(root.Child("device").Child("test").Attribute("name"), "pointerTest");
}

// The XML run supplies the expected values for the readable run, so no device of the machine
// running the test is written down here. The two runs are separate processes and agree only while
// the machine's devices stay the same between them.
TEST(Identification, ReadableAndXmlNameTheSameDevices) {
  ZandrelProcess::Outcome xml = RunZandrel({"id", "--xml"});
  ASSERT_EQ(xml.status, 0) << xml.err;
  XmlNode root = Root(xml.out);
  ASSERT_EQ(root.Name(), "idResult");
  // With no device the loop below would have no turns and the comparison would pass without
  // comparing anything.
  ASSERT_TRUE(root.Child("device"));

  ZandrelProcess::Outcome readable = RunZandrel({"id"});
  ASSERT_EQ(readable.status, 0) << readable.err;
  EXPECT_NE(readable.err.find("[event] Device Discovery Started\n"), std::string::npos) << readable.err;
  for (const XmlNode& device : root.Children("device")) {
    std::string name = device.Attribute("name");
    // A device named mouse0 with the description "USB Mouse" gives "mouse0: Mouse - USB Mouse" and
    // a line end.
    std::string header = name + ": Mouse - " + device.Attribute("description") + "\n";
    EXPECT_NE(readable.out.find(header), std::string::npos) << readable.out;
    for (const XmlNode& property : device.Children("property")) {
      // The caption is the label of the readable line: caption "Kernel Name" with value "Logitech
      // M557" must appear as "  Kernel Name: Logitech M557".
      std::string line = std::string("  ") + property.Attribute("caption") + ": " +
                         property.Attribute("value") + "\n";
      EXPECT_NE(readable.out.find(line), std::string::npos) << readable.out;
    }
  }
  EXPECT_NE(readable.out.find("  Test pointerTest: Mouse Pointer Test\n"), std::string::npos);
}

struct MachineCase {
  std::string fixture;
  // Matched at the very start of the output, line end included, so nothing may be printed before
  // the first device.
  std::string firstDevice;
  // True where the note about the component's default PS/2 mouse must appear, false where it must
  // not.
  bool noMouse;
  std::string shortfall;  // the line that names what the classic rules missed; "" for none
};

class Machines : public testing::TestWithParam<MachineCase> {};

TEST_P(Machines, TheClassicIdentificationSaysWhatItDidNotFind) {
  ZandrelProcess::Outcome run = RunOnList(GetParam().fixture, {"--classic", "id"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(GetParam().firstDevice, 0), 0u) << run.out;
  std::string note =
      "zandrel: no mouse was found in /proc/bus/input/devices: the device shown is the component's default PS/2 mouse\n";
  // Comparing the two booleans checks both directions: a missing note fails the rows with true, a
  // superfluous one the rows with false.
  EXPECT_EQ(run.err.find(note) != std::string::npos, GetParam().noMouse) << run.err;
  const std::string classic = "zandrel: the classic identification";
  // An empty shortfall demands that the opening words appear nowhere; otherwise they are joined
  // with the row's text, which therefore starts with a blank and has no line end.
  if (GetParam().shortfall.empty())
    EXPECT_EQ(run.err.find(classic), std::string::npos) << run.err;
  else
    EXPECT_NE(run.err.find(classic + GetParam().shortfall + "\n"), std::string::npos) << run.err;
}

// The note and the shortfall are independent. The Bluetooth row expects both: the default mouse is
// shown and the one listed device is missed. The touchpad row expects only the shortfall, since
// one of its two devices is found. The two lists without a mouse expect only the note, as nothing
// listed was missed.
INSTANTIATE_TEST_SUITE_P(
    KernelLists, Machines,
    testing::Values(MachineCase{"keyboard-only.txt", "mouse0: Mouse - PS/2 Mouse\n", true, ""},
                    MachineCase{"empty.txt", "mouse0: Mouse - PS/2 Mouse\n", true, ""},
                    MachineCase{"usb-mouse.txt", "mouse0: Mouse - USB Mouse\n", false, ""},
                    MachineCase{"ps2-i8042-mouse.txt", "mouse0: Mouse - PS/2 Mouse\n", false, ""},
                    MachineCase{"bluetooth-mouse.txt", "mouse0: Mouse - PS/2 Mouse\n", true,
                                " does not find the one pointing device the kernel lists; zandrel without --classic "
                                "shows it"},
                    MachineCase{"i2c-touchpad-trackpoint.txt", "mouse0: Mouse - PS/2 Mouse\n", false,
                                " finds 1 of the 2 pointing devices the kernel lists; zandrel without --classic shows "
                                "them all"}));

TEST(Version, ReadableAndXml) {
  ZandrelProcess::Outcome readable = RunZandrel({"version"});
  EXPECT_EQ(readable.status, 0) << readable.err;
  // Said as the component's, not to be taken for zandrel's own.
  EXPECT_EQ(readable.out, "component libzandrel.so, version 8.5.0.3625A (x86_64)\n");
  ZandrelProcess::Outcome xml = RunZandrel({"--xml", "version"});
  EXPECT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.out, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>\n");
}

// The command name is matched without regard to case: this spelling and getDiagVersion in the last
// test bring the same reply.
TEST(Send, PrintsTheReplyAsReturned) {
  ZandrelProcess::Outcome run = RunZandrel({"send", "<GETDIAGVERSION/>"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>\n");
}

// The command is well-formed but unknown, so there is a reply to print; the exit status alone
// tells a script that it is an error.
TEST(Send, AnErrorReplyIsPrintedAndFails) {
  ZandrelProcess::Outcome run = RunZandrel({"send", "<nonsense/>"});
  EXPECT_EQ(run.status, 1);
  XmlNode root = Root(run.out);
  EXPECT_EQ(root.Name(), "error");
  EXPECT_EQ(root.Attribute("key"), "Invalid Command");
  // The entry names no component: no empty part, no stray separator.
  EXPECT_NE(run.err.find("[event] Error: Invalid Command: nonsense\n"), std::string::npos) << run.err;
}

TEST(Send, AnErrorElementInsideTheReplyFails) {
  // A diagnosis of a device that is not there answers its output element with an error in it.
  ZandrelProcess::Outcome run = RunZandrel({"send", "<runDiagnosis device=\"nowhere\"/>"});
  // The reply's root is not the error element here, so a status taken from the root's name alone
  // would be 0.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\">nowhere</error>"),
            std::string::npos)
      << run.out;
}

// The element is never closed. The component raises an error instead of replying, so standard
// output stays empty and both explanations go to standard error.
TEST(Send, MalformedXmlIsReportedWithoutAReply) {
  ZandrelProcess::Outcome run = RunZandrel({"send", "<runTest device=\"mouse0\""});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zandrel: the component raised an error: Invalid XML"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the command is not well-formed XML"), std::string::npos) << run.err;
}

TEST(Send, AnEmptyReplyPrintsNothing) {
  ZandrelProcess::Outcome run = RunZandrel({"send", "<deviceAction device=\"none\"/>"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Not even a line end is written, although other replies are followed by one.
  EXPECT_EQ(run.out, "");
}

// The status follows the test result in the reply, as it would for the run command: currentState
// "failed" gives 1.
TEST(Send, ARunTestReplyGivesTheRunsExitStatus) {
  ZandrelProcess::Outcome run = RunZandrel({"send", "<runTest device=\"nowhere\" test=\"pointerTest\"/>"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("currentState=\"failed\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Device not found"), std::string::npos) << run.out;
}

struct UsageCase {
  std::vector<std::string> arguments;
  // Without the "zandrel: " prefix and the line end, which the test adds; the message must
  // therefore fill the rest of its line.
  std::string message;
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedWithStatus3BeforeLoadingAnything) {
  std::vector<std::string> arguments = GetParam().arguments;
  // A library that does not exist shows that nothing was loaded.
  arguments.insert(arguments.begin(), {"--library", "/nonexistent/libzandrel.so"});
  ZandrelProcess::Outcome run = RunZandrel(arguments);
  // A library that cannot be loaded also ends with 3, so the status alone does not prove the
  // refusal; the exact message checked below does.
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zandrel: " + GetParam().message + "\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Try \"zandrel --help\"."), std::string::npos) << run.err;
}

// The number rows fix how values are read. "--loop -1" takes "-1" as the option's value, so the
// complaint is about the number and not about an unknown option. "1x" is refused whole instead of
// being read as 1. The last row has a valid value but the wrong command.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Usage,
    testing::Values(UsageCase{{}, "no command given"}, UsageCase{{"frobnicate"}, "unknown command \"frobnicate\""},
                    UsageCase{{"catalog", "--colour"}, "unknown option \"--colour\""},
                    UsageCase{{"catalog", "extra"}, "wrong number of arguments for \"catalog\""},
                    UsageCase{{"run", "a", "b", "c"}, "wrong number of arguments for \"run\""},
                    UsageCase{{"send"}, "wrong number of arguments for \"send\""},
                    UsageCase{{"run", "--retries"}, "--retries needs a value"},
                    UsageCase{{"run", "--retries", "two"}, "--retries needs a whole number: \"two\""},
                    UsageCase{{"run", "--loop=1x"}, "--loop needs a number from 0: \"1x\""},
                    UsageCase{{"run", "--loop", "-1"}, "--loop needs a number from 0: \"-1\""},
                    UsageCase{{"run", "--record", "-2"}, "--record needs a number from 0: \"-2\""},
                    UsageCase{{"run", "--answer", "-3"}, "--answer needs a number from 0: \"-3\""},
                    UsageCase{{"run", "--xml=yes"}, "--xml takes no value"},
                    UsageCase{{"id", "--retries", "2"}, "--retries, --loop, --record and --super-led belong to \"run\""}));

// Shares its suite name with the fixture class above without clashing: googletest lists the
// table's tests under Arguments/Usage and these under plain Usage, so a filter has to name both.
TEST(Usage, HelpAndVersionNeedNoLibrary) {
  ZandrelProcess::Outcome help = RunZandrel({"--library", "/nonexistent/libzandrel.so", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: zandrel [OPTION]... COMMAND\n", 0), 0u) << help.out;
  // The path given with --library is the one the help reports, which also shows that the option
  // was read before the help was written.
  EXPECT_NE(help.out.find("Default library: /nonexistent/libzandrel.so\n"), std::string::npos) << help.out;
  ZandrelProcess::Outcome version = RunZandrel({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zandrel 1.0.0, the command-line front end (\"zandrel version\" shows the component's version)\n");
  EXPECT_NE(help.out.find("\n  --help, -h "), std::string::npos) << help.out;
}

TEST(Usage, OptionsMayFollowTheCommandAndDoubleDashEndsThem) {
  // --xml stands after the command and is still taken as an option; what follows the double dash
  // is the command's argument. The reply is the same as without --xml because send prints it raw.
  ZandrelProcess::Outcome run = RunZandrel({"send", "--xml", "--", "<getDiagVersion/>"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>\n");
}
}  // namespace
