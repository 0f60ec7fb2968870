// The baseline of the window benchmark: what a bare GTK 2 program does to show a window of
// the screen's size with the pointer test's three pictures and, when given, the two texts
// the test's window shows under them (text brings in the whole font stack). It runs until it
// is ended. Arguments: [LEFT-TEXT RIGHT-TEXT].
#include <gtk/gtk.h>

#include <initializer_list>

#include "pointerwindow/MousePictures.h"

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(window));
  gtk_widget_set_size_request(window, gdk_screen_get_width(screen), gdk_screen_get_height(screen));
  GtkWidget* box = gtk_hbox_new(FALSE, 0);
  for (const char* const* picture : {mousePicture, leftPressedPicture, rightPressedPicture}) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_xpm_data(const_cast<const char**>(picture));
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
    g_object_unref(pixbuf);
  }
  for (int text = 1; text < argc; ++text) gtk_box_pack_start(GTK_BOX(box), gtk_label_new(argv[text]), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
