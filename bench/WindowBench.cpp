// From the call of doPointerTest to its window being mapped, against a bare GTK 2 program
// that maps a window with the same three pictures. Needs an X display (the bench command
// runs it under Xvfb).
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>

#include "Harness.h"
#include "mouse/MousePictures.h"
#include "mouse/PointerTestWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point mapped;

// Sees every event before GTK does: notes the moment a top-level window is mapped and then
// closes that window, which ends the main loop.
void OnEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_MAP && gdk_window_get_window_type(event->any.window) == GDK_WINDOW_TOPLEVEL) {
    mapped = Clock::now();
    gpointer widget = nullptr;
    gdk_window_get_user_data(event->any.window, &widget);
    g_idle_add([](gpointer window) -> gboolean {
      gtk_widget_destroy(GTK_WIDGET(window));
      return FALSE;
    }, widget);
  }
  gtk_main_do_event(event);
}

void BareWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_realize(window);
  GtkWidget* box = gtk_hbox_new(FALSE, 0);
  for (const char* const* picture : {mousePicture, leftPressedPicture, rightPressedPicture}) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_xpm_data(const_cast<const char**>(picture));
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
}

template <class Run>
void TimeToMap(benchmark::State& state, Run run) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    run();
    state.SetIterationTime(std::chrono::duration<double>(mapped - start).count());
  }
}

void PointerTestWindow(benchmark::State& state) {
  TimeToMap(state, [] { doPointerTest(10); });
}

void BareGtkWindow(benchmark::State& state) { TimeToMap(state, BareWindow); }

BENCHMARK(PointerTestWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareGtkWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  gdk_event_handler_set(OnEvent, nullptr, nullptr);
  return RunWithRatios(argc, argv, {{"PointerTestWindow/manual_time", "BareGtkWindow/manual_time", 1.2}});
}
