/* The smallest front end in C: loads the component, identifies the mice, runs the pointer test
 * of the first with its prompt answered, and cancels it from a second thread when it has not
 * ended within SECONDS.  cc minimal.c $(pkg-config --cflags zandrel) -ldl -lpthread
 * -DMODULE="\"$(pkg-config --variable=module zandrel)\""; ./a.out [SECONDS] */
#define _POSIX_C_SOURCE 200809L
#include <zandrel/zandrel.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static char *(*execute)(const char*), *(*initialize)(const char*), *(*uninitialize)(const char*);
static char* (*set_callback)(zandrel_callback, void*);
static void (*release)(char*);
static sem_t run_ended;
static int seconds = 30;

/* Events need no answer; the one prompt is answered with its first option. The library copies
 * the answer, so a static text will do. */
static const char* on_event(const char* event, void* user) {
  (void)user;
  return strncmp(event, "<diagPrompt", 11) == 0 ? "<answer value=\"0\"/>" : NULL;
}

static void* cancel_late(void* unused) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  if (sem_timedwait(&run_ended, &deadline) != 0) release(execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"));
  return unused;
}

int main(int argc, char** argv) {
  if (argc > 1) seconds = atoi(argv[1]);
  void* library = dlopen(MODULE, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return fprintf(stderr, "%s\n", dlerror()), 3;
  *(void**)&execute = dlsym(library, "zandrel_execute"); /* POSIX allows the conversion */
  *(void**)&initialize = dlsym(library, "zandrel_initialize");
  *(void**)&uninitialize = dlsym(library, "zandrel_uninitialize");
  *(void**)&set_callback = dlsym(library, "zandrel_set_callback");
  *(void**)&release = dlsym(library, "zandrel_free");

  char* failure = initialize("<init component=\"libzandrel.so\"/>");
  if (failure != NULL) return fprintf(stderr, "%s\n", failure), release(failure), 3;
  release(set_callback(on_event, NULL));
  char* devices = execute("<id/>");  /* the default identification: mouse0 on every machine */
  printf("%s\n", devices);
  release(devices);

  sem_init(&run_ended, 0, 0);
  pthread_t canceler;
  pthread_create(&canceler, NULL, cancel_late, NULL);
  char* result = execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>");
  sem_post(&run_ended);
  pthread_join(canceler, NULL);
  printf("%s\n", result); /* currentState passed, failed or canceled */
  int passed = strstr(result, "currentState=\"passed\"") != NULL;
  release(result);
  release(uninitialize(NULL));
  return passed ? 0 : 1;
}
