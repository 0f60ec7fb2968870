// The zandrel_ layer, where a C++ host mixes it with the prescribed functions: an exception
// that is no framework error (one the host's own callback throws) is answered, not let out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "e2e/FrontEnd.h"

namespace {

char* ThrowsRuntimeError(const char*) { throw std::runtime_error("the host's callback failed"); }
char* ThrowsNumber(const char*) { throw 42; }

class HostInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe.Loaded()) << fe.LoadError();
    execute = reinterpret_cast<char* (*)(const char*)>(fe.Symbol("zandrel_execute"));
    release = reinterpret_cast<void (*)(char*)>(fe.Symbol("zandrel_free"));
    ASSERT_NE(execute, nullptr);
    ASSERT_NE(release, nullptr);
    fe.Initialize("<init component=\"libzandrel.so\"/>");
  }
  void TearDown() override { fe.Uninitialize(nullptr); }

  std::string Execute(const char* command) {
    char* reply = execute(command);
    std::string copy = reply == nullptr ? "(null)" : reply;
    release(reply);
    return copy;
  }

  FrontEnd& fe = FrontEnd::Get();
  char* (*execute)(const char*) = nullptr;
  void (*release)(char*) = nullptr;
};

TEST_F(HostInterface, AnyOtherExceptionBecomesAnErrorOfItsOwn) {
  const struct {
    FrontEnd::Callback callback;
    const char* reply;
  } cases[] = {
      {&ThrowsRuntimeError, "<error errorCode=\"\" key=\"Unexpected error\">the host's callback failed</error>"},
      {&ThrowsNumber, "<error errorCode=\"\" key=\"Unexpected error\">unknown exception</error>"},
  };
  for (const auto& c : cases) {
    fe.setCallback(c.callback);
    fe.freeLastSetCallbackResult();
    EXPECT_EQ(Execute("<catalog/>"), c.reply);
    // The component is unharmed: with a working callback it answers again.
    fe.RegisterCallback();
    EXPECT_EQ(Execute("<catalog/>").rfind("<catResult>", 0), 0u);
  }
}

}  // namespace
