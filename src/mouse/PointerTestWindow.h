#pragma once
#include <gtk/gtk.h>

// The full-screen window of the pointer test. One window at a time: its state is global.
extern GtkWidget* topLevelWindow;
extern GtkWidget* leftMouseItemsBox;
extern GtkWidget* rightMouseItemsBox;
extern GtkWidget* leftImageBox;
extern GtkWidget* rightImageBox;
extern int leftPressed;
extern int rightPressed;
extern int mouseTestTimeoutSeconds;

// Switches to the real user and group, runs the window, switches back to the IDs in force
// before as far as the system allows (never to more). True when both buttons were pressed and
// released in time.
bool doModalPointerTest(int seconds);
bool doPointerTest(int seconds);

GtkWidget* CreateImageBox(const char* const* picture);
GtkWidget* CreateLeftBoxWithButtonAndLabel(const char* const* picture, const char* text);
GtkWidget* CreateRightBoxWithButtonAndLabel(const char* const* picture, const char* text);

gboolean eventLeftButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventRightButtonPressed(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventLeftButtonReleased(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventRightButtonReleased(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean eventDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
gboolean eventDestroy(GtkWidget* widget, GdkEvent* event, gpointer data);
gboolean gtkTimer(gpointer data);
