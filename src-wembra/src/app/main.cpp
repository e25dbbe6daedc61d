// vexa3d: start-up. Everything that can fail before the main loop ends the
// process with exit code 101.
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/application.h"
#include "app/default_icon.h"
#include "app/test_hook.h"
#include "lib/app_identity.h"

namespace vexa3d {
namespace {

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  _exit(101);
}

// No later open may take the place of a closed standard descriptor.
void open_missing_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) std::abort();
  }
}

void* build_context(void* out) {
  auto* context = static_cast<AppContext*>(out);
  context->main_window = WindowSettings{"main", "index.html", kProductName, 1440, 900};
  context->updater = build_updater_settings();
  context->assets = &embedded_assets();
  return nullptr;
}

// The context is built on a thread of its own with a large stack.
AppContext make_context() {
  AppContext context;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_context, &context);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) +
          " (os error " + std::to_string(rc) + ")");
  }
  pthread_join(thread, nullptr);
  if (!context.assets) fatal("the generated application context failed while it was made");
  return context;
}

struct Running {
  App* app = nullptr;
  AppContext context;
  std::vector<std::string> argv;
};

void on_activate(GApplication* gapp, gpointer data) {
  auto* r = static_cast<Running*>(data);
  if (!r->app) {
    r->app = new App(GTK_APPLICATION(gapp), r->context, r->argv);
    if (const char* hook = std::getenv("VEXA3D_TEST_HOOK")) start_test_hook(*r->app, hook);
  }
  r->app->on_first_ready();
}

// A later launch handed its documents over.
void on_open(GApplication* gapp, GFile** files, gint n, const gchar*, gpointer data) {
  auto* r = static_cast<Running*>(data);
  if (!r->app) on_activate(gapp, data);
  std::vector<OpenFiles::Handed> documents;
  for (gint i = 0; i < n; ++i) {
    // The path as the system has it, not a text: a name need not be UTF-8.
    OpenFiles::Handed d;
    if (char* path = g_file_get_path(files[i])) {
      d.path = path;
      g_free(path);
    }
    char* uri = g_file_get_uri(files[i]);
    d.url = uri ? uri : "";
    g_free(uri);
    documents.push_back(std::move(d));
  }
  r->app->on_open(documents);
}

int run(int argc, char** argv) {
  Running running;
  running.argv.assign(argv, argv + argc);
  running.context = make_context();

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    fatal(std::string("error while building wembra application: no display to open (DISPLAY=") +
          (display ? display : "") + ")");
  }
  g_set_application_name(kProductName);
  gtk_window_set_default_icon(default_icon());

  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    // No session bus: run as a single unshared instance.
    std::fprintf(stderr, "vexa3d: %s; documents of later launches open in their own process\n",
                 error->message);
    g_error_free(error);
    g_object_unref(app);
    app = gtk_application_new(
        kAppId, static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN));
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
      fatal(std::string("error while building wembra application: ") + error->message);
    }
  }
  if (g_application_get_is_remote(G_APPLICATION(app))) {
    // Another instance runs: hand it the arguments as documents (absolute,
    // since its working folder is not ours) and end.
    std::vector<GFile*> files;
    for (int i = 1; i < argc; ++i) files.push_back(g_file_new_for_commandline_arg(argv[i]));
    if (files.empty()) g_application_activate(G_APPLICATION(app));
    else g_application_open(G_APPLICATION(app), files.data(), static_cast<gint>(files.size()), "");
    g_application_quit(G_APPLICATION(app));
    for (GFile* f : files) g_object_unref(f);
    // Let the calls leave before the process ends.
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
    if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return 0;
  }
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &running);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &running);
  // The process's arguments are read by the set-up hook, not by GApplication.
  char* only_name[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(app), 1, only_name);
}

}  // namespace
}  // namespace vexa3d

int main(int argc, char** argv) {
  vexa3d::open_missing_std_fds();
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate([] {
    std::fprintf(stderr, "vexa3d: fatal error\n");
    _exit(101);
  });
  const int status = vexa3d::run(argc, argv);
  // Pool threads may sit in long tool runs; nothing is joined at exit.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
