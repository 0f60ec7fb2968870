#include "pointerwindow/PointerTestWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkkeysyms.h>
#include <glib-unix.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "pointerwindow/MousePictures.h"
#include "pointerwindow/WindowReports.h"

GtkWidget* topLevelWindow = nullptr;
GtkWidget* leftMouseItemsBox = nullptr;
GtkWidget* rightMouseItemsBox = nullptr;
GtkWidget* leftImageBox = nullptr;
GtkWidget* rightImageBox = nullptr;
int leftPressed = 0;
int rightPressed = 0;
int mouseTestTimeoutSeconds = 0;

namespace {

// How the main loop was told to quit, when not by the window going away.
enum class Ending { none, timeElapsed, canceled, escaped };
Ending ending = Ending::none;

// The library judges each click (WindowReports.h): a side changes only on its verdicts.
bool watched = false;
struct Side {
  GtkWidget* button = nullptr;
  GtkWidget* label = nullptr;
  std::string text;   // the label's own text
  guint restore = 0;  // puts the text back after a rejection's reason was shown
  bool pushAccepted = false;
};
Side leftSide, rightSide;
// How long a rejected click's reason stays under its picture.
constexpr guint reasonSeconds = 4;

// One line to the library. A library that has gone away no longer reads: the helper ends
// through its input in that case, so a failed write changes nothing.
void report(const char* line) {
  std::string text = std::string(line) + "\n";
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Xlib ends the process when the display goes away; the library learns why first.
int displayLost(Display*) {
  report(windowreport::displayLost);
  _exit(1);
}

// Ends the run at once: the window goes, the result is "canceled".
void closeAsCanceled() {
  ending = Ending::canceled;
  if (topLevelWindow)
    gtk_widget_destroy(topLevelWindow);
  else
    gtk_main_quit();
}

void showPressed(GtkWidget* button, GtkWidget*& imageBox, const char* const* picture);
void countRelease(int& pressed, int other);

gboolean restoreLabel(gpointer data) {
  Side& side = *static_cast<Side*>(data);
  side.restore = 0;
  gtk_label_set_text(GTK_LABEL(side.label), side.text.c_str());
  return G_SOURCE_REMOVE;
}

// A click that did not count: the picture stays as it is, the label tells why for a while.
void showRejection(Side& side, const std::string& reason) {
  gtk_label_set_text(GTK_LABEL(side.label), reason.c_str());
  if (side.restore) g_source_remove(side.restore);
  side.restore = g_timeout_add_seconds(reasonSeconds, restoreLabel, &side);
}

// A line from the library while the window is open: in the watched mode, the verdict on a
// press or release it was told of. Anything else closes the window, as the end of the input
// does.
bool handleControl(const std::string& line) {
  if (!watched) return false;
  const std::size_t first = line.find(' '), second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos) return false;
  const std::string verdict = line.substr(0, first), what = line.substr(first + 1, second - first - 1);
  const std::size_t third = line.find(' ', second + 1);
  const std::string side = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  const std::string reason = third == std::string::npos ? "" : line.substr(third + 1);
  const bool accepted = verdict == windowcontrol::accept, pushed = what == "pushed", left = side == "left";
  if ((!accepted && verdict != windowcontrol::reject) || (!pushed && what != "released") ||
      (!left && side != "right") || (accepted && third != std::string::npos))
    return false;
  if (!topLevelWindow) return true;  // the window has gone meanwhile
  Side& judged = left ? leftSide : rightSide;
  if (!accepted) {
    showRejection(judged, reason);
  } else if (pushed) {
    judged.pushAccepted = true;
    showPressed(judged.button, left ? leftImageBox : rightImageBox, left ? leftPressedPicture : rightPressedPicture);
  } else if (judged.pushAccepted) {
    countRelease(left ? leftPressed : rightPressed, left ? rightPressed : leftPressed);
  }
  return true;
}

// The library's end of the input, while the window is open: lines, or its end, which
// closes the window.
gboolean controlReady(gint fd, GIOCondition, gpointer) {
  static std::string pending;
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (got <= 0) {
    closeAsCanceled();
    return G_SOURCE_REMOVE;
  }
  pending.append(buffer, static_cast<std::size_t>(got));
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!handleControl(line)) {
      closeAsCanceled();
      return G_SOURCE_REMOVE;
    }
  }
  return G_SOURCE_CONTINUE;
}

gboolean windowMapped(GtkWidget*, GdkEvent*, gpointer) {
  report(windowreport::mapped);
  return FALSE;
}

void destroySource(GSource* source) {
  g_source_destroy(source);  // no-op when it has fired already
  g_source_unref(source);
}
using TimeoutSource = std::unique_ptr<GSource, decltype(&destroySource)>;

// The line that counts the seconds down, from its text with "%s" for the seconds.
struct Countdown {
  GtkWidget* label = nullptr;
  std::string text;
  gint64 deadline = 0;  // monotonic microseconds
  guint source = 0;
} countdown;

void showSecondsLeft() {
  const gint64 left = std::max<gint64>(countdown.deadline - g_get_monotonic_time(), 0);
  std::string line = countdown.text;
  const std::size_t at = line.find("%s");
  if (at != std::string::npos) line.replace(at, 2, std::to_string((left + G_USEC_PER_SEC - 1) / G_USEC_PER_SEC));
  gtk_label_set_text(GTK_LABEL(countdown.label), line.c_str());
}

// Shows the seconds left and comes back just after the next whole second has gone.
gboolean countdownTick(gpointer) {
  showSecondsLeft();
  const gint64 left = countdown.deadline - g_get_monotonic_time();
  countdown.source = left > 0 ? g_timeout_add(static_cast<guint>(left % G_USEC_PER_SEC / 1000 + 1), countdownTick, nullptr) : 0;
  return G_SOURCE_REMOVE;
}

TimeoutSource installTimeout(int seconds) {
  const auto ms = std::clamp<long long>(seconds * 1000LL, 0, G_MAXUINT);
  TimeoutSource source(g_timeout_source_new(static_cast<guint>(ms)), destroySource);
  g_source_set_callback(source.get(), gtkTimer, nullptr, nullptr);
  g_source_attach(source.get(), nullptr);
  return source;
}

void forgetWindow() {
  topLevelWindow = leftMouseItemsBox = rightMouseItemsBox = leftImageBox = rightImageBox = nullptr;
  for (Side* side : {&leftSide, &rightSide}) {
    if (side->restore) g_source_remove(side->restore);
    *side = Side{};
  }
}

// Shows the picture of a pressed button in place of the one the button holds.
void showPressed(GtkWidget* button, GtkWidget*& imageBox, const char* const* picture) {
  gtk_widget_destroy(imageBox);
  imageBox = CreateImageBox(picture);
  gtk_container_add(GTK_CONTAINER(button), imageBox);
  gtk_widget_show_all(button);
}

void countRelease(int& pressed, int other) {
  pressed = 1;
  if (other == 1) gtk_widget_destroy(topLevelWindow);  // its "destroy" ends the run
}

GtkWidget* createBoxWithButtonAndLabel(GtkWidget*& imageBox, Side& side, const char* const* picture, const char* text,
                                       GCallback pressed, GCallback released) {
  imageBox = CreateImageBox(picture);
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(button), imageBox);
  g_signal_connect(button, "button_press_event", pressed, nullptr);
  g_signal_connect(button, "button_release_event", released, nullptr);
  GtkWidget* label = gtk_label_new(text);
  side = Side{button, label, text};
  GtkWidget* box = gtk_vbox_new(FALSE, 25);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(box), label, FALSE, FALSE, 0);
  return box;
}

}  // namespace

GtkWidget* CreateImageBox(const char* const* picture) {
  GtkWidget* box = gtk_vbox_new(FALSE, 25);
  gtk_container_set_border_width(GTK_CONTAINER(box), 30);
  // The pictures are constant data: each becomes a pixmap on the X server once per process
  // and is shared by the image boxes of every run (each widget holds its own references).
  // Parsing the XPM data and creating the pixmaps again for every box was most of the time
  // the window took to appear.
  static std::map<const char* const*, std::pair<GdkPixmap*, GdkBitmap*>> pixmaps;
  auto& made = pixmaps[picture];
  if (!made.first)
    made.first = gdk_pixmap_create_from_xpm_d(gtk_widget_get_window(topLevelWindow), &made.second,
                                              &gtk_widget_get_style(topLevelWindow)->bg[GTK_STATE_NORMAL],
                                              const_cast<gchar**>(picture));
  GtkWidget* image = gtk_pixmap_new(made.first, made.second);
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  return box;
}

GtkWidget* CreateLeftBoxWithButtonAndLabel(const char* const* picture, const char* text) {
  return createBoxWithButtonAndLabel(leftImageBox, leftSide, picture, text, G_CALLBACK(eventLeftButtonPressed),
                                     G_CALLBACK(eventLeftButtonReleased));
}

GtkWidget* CreateRightBoxWithButtonAndLabel(const char* const* picture, const char* text) {
  return createBoxWithButtonAndLabel(rightImageBox, rightSide, picture, text, G_CALLBACK(eventRightButtonPressed),
                                     G_CALLBACK(eventRightButtonReleased));
}

// The handlers return FALSE so that the button's own handling (its pressed look) runs as well.
// Watched, a side waits for the library's verdict, and the second press GTK adds to a double
// click (GDK_2BUTTON_PRESS, which no device made) is not reported.
gboolean eventLeftButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button == 1 && (!watched || event->type == GDK_BUTTON_PRESS)) {
    report(windowreport::pushedLeft);
    if (!watched) showPressed(widget, leftImageBox, leftPressedPicture);
  }
  return FALSE;
}

gboolean eventRightButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->button == 3 && (!watched || event->type == GDK_BUTTON_PRESS)) {
    report(windowreport::pushedRight);
    if (!watched) showPressed(widget, rightImageBox, rightPressedPicture);
  }
  return FALSE;
}

gboolean eventLeftButtonReleased(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->button == 1) {
    report(windowreport::releasedLeft);
    if (!watched) countRelease(leftPressed, rightPressed);
  }
  return FALSE;
}

gboolean eventRightButtonReleased(GtkWidget*, GdkEventButton* event, gpointer) {
  if (event->button == 3) {
    report(windowreport::releasedRight);
    if (!watched) countRelease(rightPressed, leftPressed);
  }
  return FALSE;
}

gboolean eventKeyPressed(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  ending = Ending::escaped;
  gtk_widget_destroy(topLevelWindow);  // its "destroy" ends the run
  return TRUE;
}

gboolean eventDelete(GtkWidget*, GdkEvent*, gpointer) {
  return FALSE;  // the default handling destroys the window, which ends the run
}

gboolean eventDestroy(GtkWidget*, GdkEvent*, gpointer) {
  forgetWindow();
  gtk_main_quit();
  return FALSE;
}

gboolean gtkTimer(gpointer) {
  ending = Ending::timeElapsed;
  gtk_main_quit();
  return FALSE;  // once per run
}

int awaitOpen(int control) {
  report(windowreport::ready);
  std::string line;
  for (char c; line.size() < 64;) {
    const ssize_t got = read(control, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    if (c == '\n') break;
    line += c;
  }
  const std::string command = std::string(windowcontrol::open) + " ";
  if (line.rfind(command, 0) != 0) return -1;
  char* end = nullptr;
  const long seconds = std::strtol(line.c_str() + command.size(), &end, 10);
  return *end == '\0' && seconds >= 0 && seconds <= 86400 ? static_cast<int>(seconds) : -1;
}

bool doPointerTest(int seconds, const char* leftText, const char* rightText, const char* countdownText,
                   int control, bool judged) {
  mouseTestTimeoutSeconds = seconds;
  watched = judged;
  // The locale is the one the helper was started with.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) {
    report(windowreport::noDisplay);
    return false;
  }
  XSetIOErrorHandler(displayLost);
  rightPressed = 0;
  leftPressed = 0;
  ending = Ending::none;

  topLevelWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_set_border_width(GTK_CONTAINER(topLevelWindow), 30);
  gtk_widget_realize(topLevelWindow);
  GtkWindow* window = GTK_WINDOW(topLevelWindow);
  gtk_window_fullscreen(window);
  // Without a window manager nothing honours full screen: size and place it ourselves.
  GdkScreen* screen = gtk_window_get_screen(window);
  gtk_widget_set_size_request(topLevelWindow, gdk_screen_get_width(screen), gdk_screen_get_height(screen));
  gtk_window_move(window, 0, 0);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_decorated(window, FALSE);
  g_signal_connect(topLevelWindow, "delete_event", G_CALLBACK(eventDelete), nullptr);
  g_signal_connect(topLevelWindow, "destroy", G_CALLBACK(eventDestroy), nullptr);
  g_signal_connect(topLevelWindow, "map_event", G_CALLBACK(windowMapped), nullptr);
  g_signal_connect(topLevelWindow, "key_press_event", G_CALLBACK(eventKeyPressed), nullptr);

  leftMouseItemsBox = CreateLeftBoxWithButtonAndLabel(mousePicture, leftText);
  rightMouseItemsBox = CreateRightBoxWithButtonAndLabel(mousePicture, rightText);
  GtkWidget* table = gtk_table_new(3, 5, TRUE);
  gtk_table_attach(GTK_TABLE(table), leftMouseItemsBox, 0, 1, 0, 1, GTK_EXPAND, GTK_EXPAND, 25, 25);
  gtk_table_attach(GTK_TABLE(table), rightMouseItemsBox, 4, 5, 2, 3, GTK_EXPAND, GTK_EXPAND, 25, 25);
  // Across the whole middle row, so that its width moves no column.
  countdown.label = gtk_label_new("");
  countdown.text = countdownText;
  gtk_table_attach(GTK_TABLE(table), countdown.label, 0, 5, 1, 2, GTK_EXPAND, GTK_EXPAND, 0, 0);
  gtk_container_add(GTK_CONTAINER(topLevelWindow), table);
  gtk_widget_show_all(topLevelWindow);

  const guint controlWatch =
      g_unix_fd_add(control, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), controlReady, nullptr);
  {
    const TimeoutSource timeout = installTimeout(mouseTestTimeoutSeconds);
    countdown.deadline = g_get_monotonic_time() + G_USEC_PER_SEC * static_cast<gint64>(mouseTestTimeoutSeconds);
    countdownTick(nullptr);
    gtk_main();
    if (countdown.source) g_source_remove(countdown.source);
    countdown.source = 0;
  }
  if (ending != Ending::canceled) g_source_remove(controlWatch);
  if (topLevelWindow) {
    // Ended by the time-out: the loop has quit already, so the window goes without "destroy".
    g_signal_handlers_disconnect_by_func(topLevelWindow, reinterpret_cast<gpointer>(eventDestroy), nullptr);
    gtk_widget_destroy(topLevelWindow);
    forgetWindow();
  }
  // The window is off the screen before the library hears the result.
  gdk_display_sync(gdk_display_get_default());

  const bool passed = leftPressed && rightPressed;
  if (passed)
    report(windowreport::passed);
  else if (ending == Ending::timeElapsed)
    report(windowreport::timeElapsed);
  else if (ending == Ending::canceled)
    report(windowreport::canceled);
  else if (ending == Ending::escaped)
    report(windowreport::escaped);
  else
    report(windowreport::closed);
  return passed;
}
