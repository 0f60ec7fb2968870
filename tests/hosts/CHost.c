/* A front end in C: loads the library given as the argument with dlopen and drives the
 * zandrel_ layer through what used to end a C host (a C++ exception out of the library, an
 * event answer released with delete[]), checking that each is answered by a reply instead.
 * Prints one line per check and exits 1 when any failed. */
#define _POSIX_C_SOURCE 200809L
#include <zandrel/zandrel.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char* (*execute)(const char*);
static char* (*initialize)(const char*);
static char* (*uninitialize)(const char*);
static char* (*set_callback)(zandrel_callback, void*);
static void (*free_reply)(char*);
static const char* (*version)(void);
static bool (*is_initialized)(void);

static int failures;

static void check(int ok, const char* what, const char* reply) {
  printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", what, reply ? " -> " : "", reply ? reply : "");
  if (!ok) failures++;
}

/* Checks that the reply holds the expected text (NULL: that there is no reply), and frees it. */
static void expect(char* reply, const char* part, const char* what) {
  check(part == NULL ? reply == NULL : reply != NULL && strstr(reply, part) != NULL, what, reply);
  free_reply(reply);
}

/* Answers every event with one static text, every prompt with option 0: the library copies
 * both, so neither is ever released by it. */
static int events;
static const char* on_event(const char* event, void* user) {
  (void)event;
  events++;
  if (strncmp(event, "<diagPrompt", 11) == 0) return "<answer value=\"0\"/>";
  return (const char*)user;
}

static void* free_on_other_thread(void* reply) {
  free_reply((char*)reply);
  return NULL;
}

/* Commands that send events on one thread while another changes the callback and its pointer. */
static void* catalogues(void* unused) {
  for (int i = 0; i < 200; i++) free_reply(execute("<catalog/>"));
  return unused;
}

static void* resolve(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  if (symbol == NULL) {
    fprintf(stderr, "no %s in the library\n", name);
    exit(2);
  }
  return symbol;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  /* POSIX guarantees the conversion for dlsym's results. */
  *(void**)&execute = resolve(library, "zandrel_execute");
  *(void**)&initialize = resolve(library, "zandrel_initialize");
  *(void**)&uninitialize = resolve(library, "zandrel_uninitialize");
  *(void**)&set_callback = resolve(library, "zandrel_set_callback");
  *(void**)&free_reply = resolve(library, "zandrel_free");
  *(void**)&version = resolve(library, "zandrel_version");
  *(void**)&is_initialized = resolve(library, "IsInitialized");

  check(strcmp(version(), ZANDREL_EXPECTED_VERSION) == 0, "version", version());
  expect(execute("<catalog/>"), "key=\"Uninitialized Test Component\"", "a command before Initialize");
  expect(set_callback(on_event, NULL), "key=\"Uninitialized Test Component\"", "a callback before Initialize");

  /* Each of these ended the host with "terminate called after throwing an instance of 'NorvError'". */
  static const struct {
    const char* xml;
    const char* reply;
  } bad_initializations[] = {
      {NULL, "key=\"Invalid XML\""},
      {"not XML", "key=\"Invalid XML\""},
      {"<init", "key=\"Invalid XML\""},
  };
  for (size_t i = 0; i < sizeof bad_initializations / sizeof bad_initializations[0]; i++) {
    expect(initialize(bad_initializations[i].xml), bad_initializations[i].reply,
           bad_initializations[i].xml ? bad_initializations[i].xml : "Initialize(NULL)");
    check(!is_initialized(), "nothing loaded after it", NULL);
  }

  expect(initialize("<init component=\"libzandrel.so\"/>"), NULL, "Initialize");
  check(is_initialized(), "loaded", NULL);
  static const struct {
    const char* command;
    const char* reply;
  } bad_commands[] = {
      {NULL, "key=\"Invalid XML\""},
      {"", "key=\"Invalid XML\""},
      {"catalog", "key=\"Invalid XML\""},
      {"<catalog>", "key=\"Invalid XML\""},
      /* Before a callback is set, the commands that write an event log entry. */
      {"<catalog/>", "key=\"Event callback not registered!\""},
      {"<id/>", "key=\"Event callback not registered!\""},
      {"<noSuchCommand/>", "key=\"Event callback not registered!\""},
      /* One that needs no callback is answered as ever. */
      {"<getDiagVersion/>", "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>"},
  };
  for (size_t i = 0; i < sizeof bad_commands / sizeof bad_commands[0]; i++)
    expect(execute(bad_commands[i].command), bad_commands[i].reply,
           bad_commands[i].command ? bad_commands[i].command : "ExecuteXMLCommand(NULL)");

  /* A static answer to every event: "free(): invalid size" when the library released it. */
  static const char static_answer[] = "";
  expect(set_callback(on_event, (void*)static_answer), "<diagOutput type=\"setCallback\" status=\"Success\"/>",
         "SetCallback");
  expect(execute("<catalog/>"), "<catResult>", "catalog with a static answer to its events");
  check(events > 0, "the callback saw the events", NULL);
  expect(execute("<noSuchCommand/>"), "key=\"Invalid Command\"", "an unknown command, with a callback");

  /* Replies released in any order, one of them on another thread. */
  char* first = execute("<catalog/>");
  char* second = execute("<id/>");
  char* third = execute("<getDiagVersion/>");
  check(first && second && third && strstr(second, "<idResult") != NULL, "three replies at once", NULL);
  free_reply(first);
  pthread_t thread;
  pthread_create(&thread, NULL, free_on_other_thread, third);
  pthread_join(thread, NULL);
  check(strstr(second, "<idResult") != NULL, "the middle reply intact after the others were released", NULL);
  free_reply(second);
  free_reply(NULL);

  static const char other_answer[] = "";
  pthread_t sender;
  pthread_create(&sender, NULL, catalogues, NULL);
  for (int i = 0; i < 200; i++)
    free_reply(set_callback(on_event, (void*)(i % 2 ? static_answer : other_answer)));
  pthread_join(sender, NULL);
  expect(execute("<catalog/>"), "<catResult>", "catalog after the callback changed under running commands");

  expect(uninitialize("not XML"), "key=\"Invalid XML\"", "Uninitialize with text that is not XML");
  check(is_initialized(), "still loaded after it", NULL);
  expect(uninitialize("<uninit persistentFilename=\"/nonexistent/directory/component.state\"/>"),
         "key=\"Persistence file not saved\"", "a save that cannot be written");
  check(!is_initialized(), "unloaded all the same", NULL);
  expect(uninitialize(NULL), NULL, "Uninitialize(NULL) with nothing loaded");
  expect(uninitialize("not XML"), NULL, "Uninitialize with text that is not XML, nothing loaded");

  printf("%s\n", failures == 0 ? "C host: every check passed" : "C host: some checks failed");
  return failures == 0 ? 0 : 1;
}
