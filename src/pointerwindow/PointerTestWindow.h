#pragma once
#include <gtk/gtk.h>

// The full-screen window of the pointer test, in the window helper's own process. One window
// at a time: its state is global.
extern GtkWidget* topLevelWindow;
extern GtkWidget* leftMouseItemsBox;
extern GtkWidget* rightMouseItemsBox;
extern GtkWidget* leftImageBox;
extern GtkWidget* rightImageBox;
extern int leftPressed;
extern int rightPressed;
extern int mouseTestTimeoutSeconds;

// Says `ready` and waits for the library's "open SECONDS" on `control`: the time limit, or -1
// when the input ended first (or brought anything else).
int awaitOpen(int control);

// Builds the window with the two labels, runs the main loop until the run ends and reports
// every step on the report channel (WindowReports.h). True when both buttons were pressed and
// released in time. A readable or closed descriptor `control` (the library's end of the
// helper's input) closes the window: the run is canceled.
// `watched`: each press and release waits for the library's verdict (WindowReports.h).
bool doPointerTest(int seconds, const char* leftText, const char* rightText, const char* countdownText,
                   int control, bool watched = false);

GtkWidget* CreateImageBox(const char* const* picture);
GtkWidget* CreateLeftBoxWithButtonAndLabel(const char* const* picture, const char* text);
GtkWidget* CreateRightBoxWithButtonAndLabel(const char* const* picture, const char* text);

gboolean eventLeftButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventRightButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventLeftButtonReleased(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventRightButtonReleased(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventKeyPressed(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean eventDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
gboolean eventDestroy(GtkWidget* widget, GdkEvent* event, gpointer data);
gboolean gtkTimer(gpointer data);
