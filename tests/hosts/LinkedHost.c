/* A front end linked with the library through pkg-config (its run path included), not loaded
 * with dlopen: sets the locale as zandrel does, chooses the installed catalogues with "" and
 * prints the catalogue reply. */
#include <zandrel/zandrel.h>

#include <stdio.h>

static const char* no_answer(const char* event, void* user) {
  (void)event;
  (void)user;
  return NULL;
}

int main(void) {
  zandrel_setlocale();
  InitializeTCTranslator("");
  char* failure = zandrel_initialize("<init component=\"libzandrel.so\"/>");
  if (failure != NULL) {
    fprintf(stderr, "%s\n", failure);
    zandrel_free(failure);
    return 1;
  }
  zandrel_free(zandrel_set_callback(no_answer, NULL));
  char* reply = zandrel_execute("<catalog/>");
  puts(reply);
  zandrel_free(reply);
  zandrel_free(zandrel_uninitialize(NULL));
  return 0;
}
