#include "app/main_thread.h"

#include <glib.h>

namespace vexa3d {

void on_main_thread(std::function<void()> fn) {
  GMainContext* main = g_main_context_default();
  // Owned only by the thread running the loop; g_main_context_invoke would
  // also run inline on a thread that merely could acquire it.
  if (g_main_context_is_owner(main)) {
    fn();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main);
  g_source_unref(source);
}

}  // namespace vexa3d
