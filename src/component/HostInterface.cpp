// The zandrel_ functions: the exported functions for hosts that are not C++. No exception
// leaves them, their replies are plain buffers the host releases in any order, and the host's
// callback answers with text the library copies.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "component/EntryPoints.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"

namespace {

// The host's callback and pointer, called for whichever component sends an event.
struct HostCallback {
  zandrel_callback callback = nullptr;
  void* user = nullptr;
};
std::mutex hostCallbackMutex;
HostCallback hostCallback;

// The component's callback: it releases what it is given with delete[], so the answer is
// copied into an array of our own.
char* ForwardToHost(const char* event) {
  HostCallback host;
  {
    std::lock_guard<std::mutex> lock(hostCallbackMutex);
    host = hostCallback;
  }
  if (host.callback == nullptr) return nullptr;
  const char* answer = host.callback(event, host.user);
  return answer == nullptr ? nullptr : stringdup(answer);
}

char* Copy(const std::string& text) noexcept {
  try {
    return stringdup(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The reply of a call that ended in an exception: a framework error as its own element, any
// other under a key of its own, with what it says.
std::string ErrorReply(std::exception_ptr failure) noexcept {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const NorvError& error) {
      return error.GetXml();
    } catch (const std::exception& error) {
      return NorvError(Translate("Unexpected error"), error.what(), "").GetXml();
    } catch (...) {
      return NorvError(Translate("Unexpected error"), "unknown exception", "").GetXml();
    }
  } catch (...) {
    // Not even the error could be written (no memory left): a fixed text still says so.
    return "<error errorCode=\"\" key=\"Unexpected error\"/>";
  }
}

// Runs the call and answers its reply, or the error it ended in.
template <class Call>
char* Answer(Call call) noexcept {
  try {
    return Copy(call());
  } catch (...) {
    return Copy(ErrorReply(std::current_exception()));
  }
}

// NULL when the call returned, else the error it ended in.
template <class Call>
char* Failure(Call call) noexcept {
  try {
    call();
    return nullptr;
  } catch (...) {
    return Copy(ErrorReply(std::current_exception()));
  }
}

}  // namespace

extern "C" {

char* zandrel_execute(const char* command) {
  return Answer([command] { return ExecuteCommand(command); });
}

char* zandrel_initialize(const char* xml) {
  return Failure([xml] { Initialize(xml); });
}

char* zandrel_uninitialize(const char* xml) {
  try {
    std::string failure = UnloadComponent(xml);
    return failure.empty() ? nullptr : Copy(failure);
  } catch (...) {
    return Copy(ErrorReply(std::current_exception()));
  }
}

char* zandrel_set_callback(zandrel_callback callback, void* user) {
  return Answer([callback, user] {
    {
      std::lock_guard<std::mutex> lock(hostCallbackMutex);
      hostCallback = HostCallback{callback, user};
    }
    return SetComponentCallback(callback == nullptr ? nullptr : &ForwardToHost);
  });
}

void zandrel_free(char* reply) { delete[] reply; }

const char* zandrel_version(void) { return ZANDREL_RELEASE; }

const char* zandrel_setlocale(void) {
  // gettext ignores LANGUAGE in the C locale; C.UTF-8 is built into the C library.
  bool named = false;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') named = true;
  }
  const char* set = std::setlocale(LC_ALL, "");
  if (!named || set == nullptr) set = std::setlocale(LC_ALL, "C.UTF-8");
  return set;
}

}  // extern "C"
