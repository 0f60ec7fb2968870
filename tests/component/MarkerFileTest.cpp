// The version marker file left behind after failures, and which names may produce it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "component/EntryPoints.h"
#include "support/Doubles.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDirectory.h"
#include "support/WorkingDirectory.h"

namespace {

// A marker must match this text byte for byte, closing newline included, because ReadFile returns
// the whole file unaltered.
const std::string markerLine = "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs in scratch/work, so a name that climbs out would still land where the test looks.
class MarkerFile : public ::testing::Test {
 protected:
  // The comma expression creates work/sub before the member work is built from the path of
  // scratch/work, so the directory already exists by then. The scratch member is declared first
  // and can therefore be used here.
  MarkerFile() : work((std::filesystem::create_directories(scratch.File("work/sub")), scratch.File("work"))) {}

  // Every path below the scratch directory, relative to it.
  std::set<std::string> Tree() const {
    // A set makes the comparison independent of the order in which the directory iterator visits
    // entries.
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
      paths.insert(std::filesystem::relative(entry.path(), scratch.Path()).string());
    return paths;
  }

  // Declaration order matters: work needs scratch when it is built, and being destroyed in reverse
  // order it is gone before scratch is.
  ScratchDirectory scratch;
  WorkingDirectory work;
  // Both flags start as "1", so a test that leaves them alone runs under the conditions that allow
  // a marker.
  ScopedEnvironment factory{"VARNEXFACTORY", "1"};
  ScopedEnvironment diagsCD{"VARNEXDIAGSCD", "1"};
};

// Each row compares the whole tree before and after the call, so a file that turns up in an
// unexpected place fails the row just as a missing marker does.
TEST_F(MarkerFile, IsWrittenOnlyForAPlainSoNameOnAFactoryDiagsCD) {
  struct Case {
    const char* what;
    const char* factoryValue;
    const char* diagsCDValue;
    std::string name;
    bool written;
  };
  // The absolute name points into the scratch directory, so a marker written there would show up
  // in Tree().
  const std::string absolute = scratch.File("abs.so");
  // The NUL row passes its length, 9, explicitly: six characters of nul.so, the NUL, the slash and
  // the x. Without the length the string would stop at nul.so and the row would test an ordinary
  // name.
  const Case cases[] = {
      {"both flags, .so name", "1", "1", "libzandrel.so", true},
      {".so inside the name", "1", "1", "libzandrel.so.1", true},
      {"factory flag 0", "0", "1", "libzandrel.so", false},
      {"factory flag unset", nullptr, "1", "libzandrel.so", false},
      {"diags CD flag unset", "1", nullptr, "libzandrel.so", false},
      {"diags CD flag 2", "1", "2", "libzandrel.so", false},
      {"no .so", "1", "1", "libzandrel", false},
      {"empty name", "1", "1", "", false},
      {"parent directory", "1", "1", "../up.so", false},
      {"sub directory", "1", "1", "sub/down.so", false},
      {"absolute path", "1", "1", absolute, false},
      {"embedded NUL", "1", "1", std::string("nul.so\0/x", 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null value stands for an unset variable, as the two "unset" rows need.
    factory.Set(c.factoryValue);
    diagsCD.Set(c.diagsCDValue);
    const std::set<std::string> before = Tree();
    CreateTestComponentFailureLogFile(c.name);
    std::set<std::string> expected = before;
    // Tree() gives paths relative to scratch, while the marker lands in the working directory,
    // hence the work/ prefix.
    if (c.written) expected.insert("work/" + c.name + ".failure.version");
    EXPECT_EQ(Tree(), expected);
    if (c.written) {
      EXPECT_EQ(ReadFile(c.name + ".failure.version"), markerLine);
      // A marker left behind would already be in the next snapshot, and a later row with the same
      // name could then pass without anything being written.
      std::filesystem::remove(c.name + ".failure.version");
    }
  }
}

TEST_F(MarkerFile, AnExistingMarkerIsNeverRewritten) {
  CreateTestComponentFailureLogFile("libzandrel.so");
  ASSERT_EQ(ReadFile("libzandrel.so.failure.version"), markerLine);
  // Opening the stream truncates the marker, so the file holds only "kept" and any rewrite by the
  // second call would be visible.
  std::ofstream("libzandrel.so.failure.version") << "kept";
  CreateTestComponentFailureLogFile("libzandrel.so");
  EXPECT_EQ(ReadFile("libzandrel.so.failure.version"), "kept");
}

TEST_F(MarkerFile, ALinkInThePlaceOfTheMarkerIsNotFollowed) {
  // The link dangles, since target is never created. Writing through it would bring target into
  // being, which is what the check after the call looks for.
  ASSERT_EQ(::symlink(scratch.File("target").c_str(), "libzandrel.so.failure.version"), 0);
  CreateTestComponentFailureLogFile("libzandrel.so");
  EXPECT_FALSE(std::filesystem::exists(scratch.File("target")));
  EXPECT_TRUE(std::filesystem::is_symlink("libzandrel.so.failure.version"));
}

TEST_F(MarkerFile, DispatcherWritesItAfterFailedRunsAndErrorRepliesOnly) {
  LoadedFakeComponent component;
  struct Case {
    const char* command;
    bool written;
  };
  const Case cases[] = {
      {"<getDiagVersion component=\"libzandrel.so\"/>", false},
      {"<deviceAction device=\"none\" component=\"libzandrel.so\"/>", false},
      {"<runTest device=\"none\" test=\"t\" component=\"libzandrel.so\"/>", true},  // reply says "failed"
      {"<bogus component=\"libzandrel.so\"/>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    component->ExecuteXMLCommand(c.command);
    EXPECT_EQ(std::filesystem::exists("libzandrel.so.failure.version"), c.written);
    // Without the removal, a marker from one command would make the next row see a file it did not
    // cause. Removing a file that does not exist is not an error here.
    std::filesystem::remove("libzandrel.so.failure.version");
  }
}

}  // namespace
