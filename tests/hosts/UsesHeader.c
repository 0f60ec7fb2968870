/* Compiled as C99 and as C++17 against the installed header: every declaration has the type
 * a host relies on. */
#include <zandrel/zandrel.h>

#include <stddef.h>

/* Returns a modifiable char*, where answer_copied returns a const one: the two callback types
   differ in this as well as in the user pointer, so neither function could stand in for the other. */
static char* answer_nothing(const char* xml) {
  (void)xml;
  return NULL;
}

static const char* answer_copied(const char* event, void* user) {
  (void)event;
  (void)user;
  /* A string literal must not be freed or written to, which the const in the return type allows
     for. */
  return "<answer value=\"0\"/>";
}

int main(void) {
  /* None of these initialisations has a cast. A header declaration with another parameter or
     return type is therefore an error in C++ and at least a diagnostic in C. A cast would silence
     the check. */
  void (*initialize)(const char*) = Initialize;
  void (*uninitialize)(const char*) = Uninitialize;
  bool (*is_initialized)(void) = IsInitialized;
  char* (*set_callback)(zandrel_event_callback) = SetCallback;
  char* (*execute_xml_command)(const char*) = ExecuteXMLCommand;
  void (*free_last_set_callback_result)(void) = FreeLastSetCallbackResult;
  void (*free_last_execute_result)(void) = FreeLastExecuteXMLCommandResult;
  void (*set_data_repository_provider)(zandrel_data_repository_provider) = SetDataRepositoryProvider;
  void (*initialize_translator)(const char*) = InitializeTCTranslator;
  char* (*execute)(const char*) = zandrel_execute;
  char* (*initialize_c)(const char*) = zandrel_initialize;
  char* (*uninitialize_c)(const char*) = zandrel_uninitialize;
  char* (*set_callback_c)(zandrel_callback, void*) = zandrel_set_callback;
  void (*free_reply)(char*) = zandrel_free;
  const char* (*version)(void) = zandrel_version;
  const char* (*set_locale)(void) = zandrel_setlocale;
  /* The same check in the other direction: functions written as a host writes them must convert to
     the callback types. */
  zandrel_event_callback event_callback = answer_nothing;
  zandrel_callback callback = answer_copied;
  /* Taking addresses makes the match exact. A long would still convert to int by value, but its
     address does not fit an int*. */
  int* counters[] = {&usb_mouse_count, &ps2_mouse_count, &leftPressed, &rightPressed, &mouseTestTimeoutSeconds};
  /* The struct tag is written out, so this needs no GTK header. */
  struct _GtkWidget** widgets[] = {&topLevelWindow, &leftMouseItemsBox, &rightMouseItemsBox, &leftImageBox,
                                   &rightImageBox};
  void* const* no_library = &DLIB_NONE;
  /* Each comparison adds 0 or 1, so the sum counts null pointers. It also uses every pointer
     declared above; for the arrays, one element stands for the whole. */
  int missing = (initialize == NULL) + (uninitialize == NULL) + (is_initialized == NULL) + (set_callback == NULL) +
                (execute_xml_command == NULL) + (free_last_set_callback_result == NULL) +
                (free_last_execute_result == NULL) + (set_data_repository_provider == NULL) +
                (initialize_translator == NULL) + (execute == NULL) + (initialize_c == NULL) +
                (uninitialize_c == NULL) + (set_callback_c == NULL) + (free_reply == NULL) + (version == NULL) +
                (set_locale == NULL) + (event_callback == NULL) + (callback == NULL) + (counters[0] == NULL) +
                (widgets[0] == NULL) + (no_library == NULL);
#ifdef __cplusplus
  void (*failure_log)(const std::string&) = CreateTestComponentFailureLogFile;
  TestComponent* (*create)(const std::string&) = CreateTestComponent;
  /* Any object's address converts to const void*, so this list checks that the names exist and are
     objects, not which types they have. */
  const void* globals[] = {&pTestComponent, &executeXMLCommandResultStack, &setCallbackResultStack, &norv_version,
                           &mousexml::irq, &mousexml::mouse, &mousexml::mouseDevice, &mousexml::pointerTest,
                           &mousexml::checkUSBMouse};
  missing += (failure_log == NULL) + (create == NULL) + (globals[0] == NULL);
#endif
  /* Becomes the exit status: 0 when no pointer was null. */
  return missing;
}
