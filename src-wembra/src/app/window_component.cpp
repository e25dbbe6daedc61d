/*
 * Maps a command word to a GTK action on the calling window and answers through respond: null for
 * an action, a boolean for the full-screen query.
 */
#include "app/window_component.h"

#include "app/shell_window.h"

namespace vexa3d {

bool window_call(ShellWindow& window, const std::string& command, const Responder& respond) {
  GtkWindow* w = window.gtk_window();
  if (command == "close") {
    gtk_window_close(w);
  } else if (command == "minimize") {
    gtk_window_iconify(w);
  } else if (command == "toggle_maximize") {
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
  } else if (command == "start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
    gint x = 0, y = 0;
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
      gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    // Without a pointer device the drag starts from 0, 0; the 1 is the primary mouse button.
    gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
  } else if (command == "is_fullscreen") {
    respond(Reply::resolve(window.fullscreen()));
    return true;
  } else {
    // Not answered here, so the caller still has respond to use.
    return false;
  }
  respond(Reply::resolve(nullptr));
  return true;
}

}  // namespace vexa3d
