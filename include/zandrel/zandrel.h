/* zandrel.h: the interface of libzandrel, the mouse test component.
 *
 * A front end loads the library (pkg-config --variable=module zandrel names it; or link with
 * pkg-config --libs zandrel) and talks to it in XML text. Two sets of functions do that:
 *
 *   - the ten functions every test component of the diagnostics framework exports (Initialize,
 *     ExecuteXMLCommand, ...). They let C++ exceptions out and release the callback's answers
 *     with delete[], so only a C++ host can use them safely;
 *   - the zandrel_ layer below them, for hosts in any language: its calls never throw, its
 *     replies are released with zandrel_free in any order, and it copies the callback's answer.
 *
 * Both reach the same one component: a host uses one set or the other. Every function may be
 * called from any thread and from inside the callback; commands of several threads run side by
 * side (a cancel-test command from a second thread during a run is what that is for).
 * The commands, replies, events and prompts are described in README.md of the source tree.
 */
#ifndef ZANDREL_ZANDREL_H
#define ZANDREL_ZANDREL_H

#ifdef __cplusplus
#include <atomic>
#include <stack>
#include <string>
#else
#include <stdbool.h>
#endif

#ifdef __cplusplus
class DataRepository;
#else
typedef struct DataRepository DataRepository;
#endif

/* The callback of the prescribed functions: given one event, prompt or log entry as XML text,
 * it returns NULL or an answer in a buffer allocated with new char[], which the component takes
 * over and releases with delete[] (events included: return NULL for what needs no answer). */
typedef char* (*zandrel_event_callback)(const char* xml);

/* Hands the framework's data repository to the component; the component never calls it. */
typedef DataRepository* (*zandrel_data_repository_provider)(void);

/* The callback of the zandrel_ layer: given one event, prompt or log entry as XML text and the
 * host's own pointer, it returns NULL (no answer) or the answer text, which the library copies
 * before the call returns; the text stays the host's (a static string will do). */
typedef const char* (*zandrel_callback)(const char* event, void* user);

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The prescribed functions (C++ hosts) ------------------------------------------------ */

/* Loads the component, first unloading (without saving) one still loaded. xml is
 * <init persistentFilename=".." debugEnabled="0|1" component="libzandrel.so"/>: the component is
 * restored from the persistence file when it exists and is sound, else created afresh.
 * Throws NorvError (a std::exception) when xml is NULL or not XML; nothing is loaded then. */
void Initialize(const char* xml);

/* Unloads the component. With <uninit persistentFilename=".."/> it is saved to that file first
 * (a failed save is reported as an "Error" event and keeps the previous file); NULL unloads
 * without saving. Commands still inside finish in the component they entered.
 * Throws NorvError when xml is not NULL and not XML; the component then stays loaded. */
void Uninitialize(const char* xml);

/* True while a component is loaded. Never throws. */
bool IsInitialized(void);

/* Stores the event callback in the loaded component (NULL is stored too: events then fail).
 * Returns <diagOutput type="setCallback" status="Success"/>, or the "Uninitialized Test
 * Component" error while none is loaded; the buffer stays the library's until
 * FreeLastSetCallbackResult. Throws only std::bad_alloc. */
char* SetCallback(zandrel_event_callback callback);

/* Answers one XML command. The reply buffer stays the library's until
 * FreeLastExecuteXMLCommandResult. Throws NorvError when command is NULL or not XML, or when a
 * command that writes an event (catalog, id, run, ...) is sent before a callback is set, and
 * lets out whatever the callback throws; no reply is pushed then. */
char* ExecuteXMLCommand(const char* command);

/* Each releases one buffer that SetCallback (ExecuteXMLCommand) returned: the newest one the
 * calling thread received, else the newest of all; nothing when none is left. Never throw. */
void FreeLastSetCallbackResult(void);
void FreeLastExecuteXMLCommandResult(void);

/* Passes the provider to the framework layer unchanged. Never throws. */
void SetDataRepositoryProvider(zandrel_data_repository_provider provider);

/* Chooses the directory of compiled catalogues, <dir>/<lang>/LC_MESSAGES/zandrel.mo: "" means
 * the catalogue directory of the tree the library was installed in (found from the library's
 * own location), NULL changes nothing. The language is the host's locale as gettext reads it:
 * the host calls setlocale (or zandrel_setlocale). Throws only std::bad_alloc. */
void InitializeTCTranslator(const char* setting);

#ifdef __cplusplus
/* Writes ./<libraryName>.failure.version (the version line) after a failure, but only on a
 * factory run from the diagnostics CD (VARNEXFACTORY=1 and VARNEXDIAGSCD=1), for a name with
 * ".so" and no "/", and never over an existing file. C++ only: it takes a std::string. */
void CreateTestComponentFailureLogFile(const std::string& libraryName);
#endif

/* ---- The zandrel_ layer (any host) -------------------------------------------------------- */

/* Answers one XML command and never throws: a framework error becomes its error element
 * <error errorCode=".." key="..">detail</error> (a NULL or non-XML command "Invalid XML", a
 * command before a callback is set "Event callback not registered!"), any other failure an
 * error with the key "Unexpected error". Release it with zandrel_free; NULL only when not even
 * the error could be copied (no memory left), as for every reply of this layer. */
char* zandrel_execute(const char* command);

/* Loads the component as Initialize does. Returns NULL when it was loaded, else the error
 * element (NULL or non-XML xml: "Invalid XML"); release that with zandrel_free. */
char* zandrel_initialize(const char* xml);

/* Unloads the component as Uninitialize does (xml NULL: without saving). Returns NULL when all
 * went well, else the error element: "Invalid XML" (the component stays loaded), or
 * "Persistence file not saved" with why (the component is unloaded, the previous
 * file kept); release it with zandrel_free. */
char* zandrel_uninitialize(const char* xml);

/* Stores callback and user for the loaded component's events, prompts and log entries; NULL
 * stores no callback. The callback is called on the command's thread and on a concurrent
 * prompt's thread, maybe both at once. Returns the reply SetCallback gives (never NULL);
 * release it with zandrel_free. */
char* zandrel_set_callback(zandrel_callback callback, void* user);

/* Releases a reply of the zandrel_ layer, in any order and from any thread; NULL is ignored. */
void zandrel_free(char* reply);

/* The library's release version, as in zandrel.pc ("1.0.0"); a static string. The component's
 * diagnostics version is the reply to <getDiagVersion/>. */
const char* zandrel_version(void);

/* Sets the process's locale from the environment, as a program's main would with
 * setlocale(LC_ALL, ""), but where the environment names no locale, or one this machine lacks,
 * it takes C.UTF-8 instead: gettext ignores LANGUAGE in the C locale, so LANGUAGE=de alone then
 * still gives German texts. Returns the locale now set, NULL when none could be. Like
 * setlocale, it must be called before other threads run; the library never calls it itself. */
const char* zandrel_setlocale(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Exported variables --------------------------------------------------------------------- */

/* The mice the last identification counted in the kernel's input-device list, USB and PS/2. */
extern int usb_mouse_count;
extern int ps2_mouse_count;

/* The pointer test window's state. The window lives in a helper process, so the widget
 * pointers are always NULL in the host; leftPressed and rightPressed are 0 when a run starts and
 * become 1 when that button has been released on its picture; mouseTestTimeoutSeconds is the
 * time limit of the current run (120). Written by the thread that runs the pointer test. */
struct _GtkWidget;
extern struct _GtkWidget* topLevelWindow;
extern struct _GtkWidget* leftMouseItemsBox;
extern struct _GtkWidget* rightMouseItemsBox;
extern struct _GtkWidget* leftImageBox;
extern struct _GtkWidget* rightImageBox;
extern int leftPressed;
extern int rightPressed;
extern int mouseTestTimeoutSeconds;

/* The null handle of the framework's dynamic-library helpers. */
extern void* const DLIB_NONE;

#ifdef __cplusplus
class TestComponent;

/* The loaded component, NULL while none is; owned by Initialize and Uninitialize. */
extern std::atomic<TestComponent*> pTestComponent;
/* The buffers SetCallback and ExecuteXMLCommand returned and that are not yet released. */
extern std::stack<char*> executeXMLCommandResultStack;
extern std::stack<char*> setCallbackResultStack;
/* "VarnexVersion 8.5.0.3625A (x86_64)". */
extern std::string norv_version;

/* The mouse component's XML names: "irq", "mouse", "mouseDevice", "pointerTest",
 * "checkUSBMouse". */
namespace mousexml {
extern const char* const irq;
extern const char* const mouse;
extern const char* const mouseDevice;
extern const char* const pointerTest;
extern const char* const checkUSBMouse;
}  // namespace mousexml

/* Creates a new mouse component, as Initialize does without a persistence file. */
TestComponent* CreateTestComponent(const std::string& text);

/* Also exported, for the framework's class registry and thread manager and not for hosts:
 * the registrars <Class>ClassRegistrar of MouseTestComponent, MouseDevice, PointerTest,
 * Interface, SearchDevice and ParameterList (ClassRegistrar<Class>), the thread attributes
 * ThreadPhoManager::AllClear (0) and ThreadPhoManager::Detached (1), and the thread function
 * void* spawner(void*). */
#endif

#endif /* ZANDREL_ZANDREL_H */
