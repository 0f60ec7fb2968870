#include "component/EntryPoints.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "component/ComponentScope.h"
#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "persist/Streams.h"

std::atomic<TestComponent*> pTestComponent{nullptr};
std::stack<char*> executeXMLCommandResultStack;
std::stack<char*> setCallbackResultStack;
std::string norv_version = "VarnexVersion 8.5.0.3625A (x86_64)";

namespace {

// A cancel arrives on a second thread while the run-test call is still inside.
std::mutex resultStackMutex;
// The thread that received each buffer still on a stack.
std::unordered_map<const char*, std::thread::id> receivers;

// The buffers of a stack, oldest first: std::stack keeps its container protected.
std::deque<char*>& Buffers(std::stack<char*>& stack) {
  struct Open : std::stack<char*> {
    static std::deque<char*>& Of(std::stack<char*>& of) { return of.*&Open::c; }
  };
  return Open::Of(stack);
}

char* PushResult(std::stack<char*>& stack, const std::string& text) {
  std::unique_ptr<char[]> buffer(stringdup(text));
  std::lock_guard<std::mutex> lock(resultStackMutex);
  stack.push(buffer.get());
  receivers[buffer.get()] = std::this_thread::get_id();
  return buffer.release();
}

// The newest buffer the calling thread received, or the newest of all when it has none on
// the stack: a cancel thread's release never frees the reply the run thread is reading.
// The buffer is released after the lock is let go.
void FreeLastResult(std::stack<char*>& stack) {
  std::unique_ptr<char[]> buffer;
  {
    std::lock_guard<std::mutex> lock(resultStackMutex);
    std::deque<char*>& buffers = Buffers(stack);
    if (buffers.empty()) return;
    auto newest = std::prev(buffers.end());
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it) {
      auto receiver = receivers.find(*it);
      if (receiver != receivers.end() && receiver->second == std::this_thread::get_id()) {
        newest = std::prev(it.base());
        break;
      }
    }
    buffer.reset(*newest);
    buffers.erase(newest);
    receivers.erase(buffer.get());
  }
}

std::string PersistentFilename(const XmlObject& settings) { return settings.GetAttributeValue("persistentFilename", ""); }

// Null when the file yields no component, and `why` then says why; the caller starts a new one.
TestComponent* RestoreTestComponent(const std::string& path, std::string& why) {
  iptstream stream(path.c_str());
  try {
    std::unique_ptr<Persistent> root(stream.ReadRoot());
    stream.close();
    auto* component = dynamic_cast<TestComponent*>(root.get());
    if (component != nullptr) {
      root.release();
      return component;
    }
    why = "holds no test component";
    dbgprintf("Persistence file %s holds no test component; starting a new one\n", path.c_str());
  } catch (const NorvError& error) {
    why = error.GetCaption();
    XmlObject detail(error.GetXml());
    if (!detail.GetContent().empty()) why += ": " + detail.GetContent();
    dbgprintf("Persistence file %s not restored (%s); starting a new component\n", path.c_str(),
              error.GetXml().c_str());
  }
  return nullptr;
}

// A save that fails leaves the previous file in place, and says so: a debug line and, as an
// error reply would, an "Error" entry when a callback is set.
void ReportFailedSave(TestComponent& component, const std::string& file, const std::string& why) {
  dbgprintf("Persistence file %s not saved (%s)\n", file.c_str(), why.c_str());
  try {
    component.WriteEventLog(Translate("Error"), " - " + Translate("Persistence file not saved") + ";" + why);
  } catch (const NorvError&) {
    // No callback to tell: the debug line is all the report there can be.
  }
}

// The marker file lives in the current directory: a name that could leave it, or that the
// system would cut short at a NUL, is refused ("", "." and ".." never hold ".so").
bool IsPlainFileName(const std::string& name) { return name.find_first_of(std::string("/\0", 2)) == std::string::npos; }

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The loaded slot; who holds a component and who destroys it is told atop TestComponent.h.
// pTestComponent mirrors `loaded`.
std::mutex loadedMutex;
std::shared_ptr<TestComponent> loaded;
// Asked for in the init text (reportRestore="1"): why the persistence file named there gave no
// component, for the reply to SetCallback, the first call that answers. "" when it did.
std::string unrestoredReport;

// Components whose last holder was a concurrent prompt's thread, which cannot destroy them:
// their destruction waits for that thread. The next entry-point call destroys them.
class DeferredComponents {
 public:
  ~DeferredComponents() { Destroy(); }
  void Add(TestComponent* component) {
    std::lock_guard<std::mutex> lock(mutex);
    components.emplace_back(component);
  }
  void Destroy() {
    if (ComponentScope::OnPromptThread()) return;
    std::vector<std::unique_ptr<TestComponent>> due;
    {
      std::lock_guard<std::mutex> lock(mutex);
      due.swap(components);
    }
  }

 private:
  std::mutex mutex;
  std::vector<std::unique_ptr<TestComponent>> components;
};
DeferredComponents deferredComponents;

std::shared_ptr<TestComponent> Held(TestComponent* component) {
  return std::shared_ptr<TestComponent>(component, [](TestComponent* last) {
    if (ComponentScope::OnPromptThread())
      deferredComponents.Add(last);
    else
      delete last;
  });
}

std::shared_ptr<TestComponent> Loaded() {
  std::lock_guard<std::mutex> lock(loadedMutex);
  return loaded;
}

// Makes `next` the loaded component, with what its SetCallback reply reports of its restore,
// and hands back the one it replaces.
std::shared_ptr<TestComponent> Replace(std::shared_ptr<TestComponent> next, const std::string& report = "") {
  std::lock_guard<std::mutex> lock(loadedMutex);
  loaded.swap(next);
  pTestComponent = loaded.get();
  unrestoredReport = report;
  return next;
}

}  // namespace

std::string UninitializedTCException() { return NorvError("Uninitialized Test Component", "", "").GetXml(); }

bool FileExists(const std::string& path) {
  // Non-blocking, so that a FIFO of that name cannot stall the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string UnloadComponent(const char* xml) {
  deferredComponents.Destroy();
  // With nothing loaded there is nothing to do, whatever the text.
  if (Loaded() == nullptr) return "";
  const std::string file = xml == nullptr ? "" : PersistentFilename(XmlObject(xml));
  std::shared_ptr<TestComponent> component = Replace(nullptr);
  if (component == nullptr) return "";
  ComponentScope scope(component.get(), component);
  std::string failure;
  if (!file.empty()) {
    optstream stream(file.c_str());
    bool saved;
    {
      DeviceSetGate::Pass reading(component->Gate(), DeviceSetGate::Use::save, "uninit");
      stream << static_cast<const Persistent*>(component.get());
      saved = stream.close();
    }
    // Outside the pass: the callback told may send commands of its own.
    if (!saved) {
      ReportFailedSave(*component, file, stream.error());
      failure = NorvError("Persistence file not saved", stream.error(), "").GetXml();
    }
  }
  component->Uninitialize();
  // Destroyed here, or by the last command still inside it when that returns.
  return failure;
}

std::string SetComponentCallback(EventCallback callback) {
  std::shared_ptr<TestComponent> component = Loaded();
  if (component == nullptr) return UninitializedTCException();
  component->SetCallback(callback);
  XmlObject reply;
  reply.SetTag(xmldef::diagOutput);
  reply.SetAttribute(xmldef::type, xmldef::setCallback);
  reply.SetAttribute(xmldef::status, Translate("Success"));
  std::string report;
  {
    std::lock_guard<std::mutex> lock(loadedMutex);
    if (loaded == component) report = unrestoredReport;
  }
  if (!report.empty()) reply.AddObject(XmlObject(NorvWarning("Persistence file not restored", report).GetXml()));
  return reply.GetXmlString();
}

std::string ExecuteCommand(const char* command) {
  deferredComponents.Destroy();
  std::shared_ptr<TestComponent> component = Loaded();
  if (component == nullptr) return UninitializedTCException();
  std::string reply;
  {
    ComponentScope scope(component.get(), component);
    reply = component->ExecuteXMLCommand(command == nullptr ? "" : command);
  }
  // The reply is complete before the component, maybe unloaded meanwhile, is let go.
  return reply;
}

extern "C" {

void Initialize(const char* xml) {
  Uninitialize(nullptr);
  const std::string text = xml == nullptr ? "" : xml;
  XmlObject settings(text);
  // Switched on first, so that the restore below can already report.
  if (settings.GetAttributeValue("debugEnabled", "") == "1") EnableDebugOutput(true);
  const std::string file = PersistentFilename(settings);
  TestComponent* restored = nullptr;
  std::string why;
  if (!file.empty() && FileExists(file)) restored = RestoreTestComponent(file, why);
  std::shared_ptr<TestComponent> component = Held(restored != nullptr ? restored : CreateTestComponent(text));
  component->SetComponentName(settings.GetAttributeValue(xmldef::component, ""));
  component->Initialize();
  const std::string report =
      why.empty() || settings.GetAttributeValue("reportRestore", "") != "1" ? "" : file + ": " + why;
  // Set up before it is published; one loaded by another thread meanwhile is let go.
  if (std::shared_ptr<TestComponent> other = Replace(std::move(component), report)) other->Uninitialize();
}

void Uninitialize(const char* xml) { UnloadComponent(xml); }

bool IsInitialized() { return pTestComponent.load() != nullptr; }

char* SetCallback(EventCallback callback) { return PushResult(setCallbackResultStack, SetComponentCallback(callback)); }

char* ExecuteXMLCommand(const char* command) {
  return PushResult(executeXMLCommandResultStack, ExecuteCommand(command));
}

void FreeLastSetCallbackResult() { FreeLastResult(setCallbackResultStack); }

void FreeLastExecuteXMLCommandResult() { FreeLastResult(executeXMLCommandResultStack); }

void SetDataRepositoryProvider(DataRepositoryProvider provider) { setDataRepositoryProvider(provider); }

void InitializeTCTranslator(const char* setting) {
  if (setting == nullptr) return;
  TranslatorInitialize(setting, false);
  TranslatorAddCatalog("sdl");
  TranslatorAddCatalog("vmlhw");
  TranslatorAddCatalog("vmosi");
}

void CreateTestComponentFailureLogFile(const std::string& libraryName) {
  if (dvmIsFactory() == 0 || dvmIsDiagsCD() == 0 || libraryName.find(".so") == std::string::npos) return;
  if (!IsPlainFileName(libraryName)) return;
  const std::string path = "./" + libraryName + ".failure.version";
  if (FileExists(path)) return;
  // Never through a link, never over an existing file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  File file(fdopen(fd, "w"), &fclose);
  if (!file) {
    ::close(fd);
    return;
  }
  std::fputs("<diagVersion>8.5.0.3625A (x86_64)</diagVersion>\n", file.get());
}

}  // extern "C"
