#include "app/main_thread.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>

namespace vexa3d {
namespace {

// With no loop running, a call from another thread must not run there: the
// work touches objects of the main thread only.
TEST(OnMainThread, QueuesFromOtherThreadsEvenWithoutALoop) {
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    on_main_thread([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran) << "ran inline on the calling thread";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(OnMainThread, RunsAtOnceInsideTheLoop) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool inline_run = false;
  struct Ctx {
    GMainLoop* loop;
    bool* inline_run;
  } ctx{loop, &inline_run};
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* c = static_cast<Ctx*>(p);
        bool ran = false;
        on_main_thread([&ran] { ran = true; });
        *c->inline_run = ran;
        g_main_loop_quit(c->loop);
        return G_SOURCE_REMOVE;
      },
      &ctx);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_TRUE(inline_run);
}

}  // namespace
}  // namespace vexa3d
