// Documents handed to the application (command line, file manager, a second
// launch) and their way to a window's page.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/file_version.h"
#include "lib/whole_file.h"

namespace vexa3d {

// A document handed from the shell to a window.
struct OpenedFile {
  std::string name;
  std::string text;
};

// Every window is a web process of its own with its page and its drawing;
// past this many at once a handed-over document is refused with a message
// (the user closes a window and opens it again), instead of the app and the
// machine running out of room.
inline constexpr std::size_t kMaxWindows = 24;

struct OpenFileState {
  std::map<std::string, OpenedFile> pending_files;  // at most one per label
  std::set<std::string> ready_labels;               // never shrinks
  std::uint64_t next_doc = 0;
  bool main_claimed = false;
  bool main_seen = false;
};

// What the window layer does for the hand-over; called on the main thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool window_exists(const std::string& label) = 0;
  // Windows open now, main included.
  virtual std::size_t window_count() = 0;
  virtual std::optional<std::string> window_title(const std::string& label) = 0;
  // Creates a document window with its drag strip; the error text on failure.
  virtual std::optional<std::string> create_document_window(const std::string& label,
                                                            const std::string& title) = 0;
  // Sends the event vexa:open-file to the window's page; the error text on failure.
  virtual std::optional<std::string> emit_open_file(const std::string& label,
                                                    const OpenedFile& file) = 0;
  virtual void message_box(const std::string& text) = 0;
  // The window got the document read from `path` in this state.
  virtual void document_opened(const std::string& label, const std::string& path,
                               const FileVersion& version) {}
  virtual void log_line(const std::string& line) = 0;
  // Runs `work` off the main thread, then `then` on it. Here at once, in
  // turn, for hosts without threads.
  virtual void off_main(std::function<void()> work, std::function<void()> then) {
    work();
    then();
  }
};

class OpenFiles {
 public:
  explicit OpenFiles(WindowHost& host, std::size_t max_windows = kMaxWindows)
      : host_(host), max_windows_(max_windows) {}

  // A document path: filtered by extension, read and checked off the main
  // thread (a file that is no design gets a message and no window), and
  // routed to main or to a new document window. Documents are
  // read one after the other and routed in the order they were handed over.
  void open_file_in_app(const std::string& path);
  // The open-documents event: file URLs in list order.
  void open_urls(const std::vector<std::string>& urls);
  // The same event with the system's own paths: a document with a local
  // path opens by that path's bytes (a name that is not UTF-8 included),
  // any other by its URL.
  struct Handed {
    std::optional<std::string> path;
    std::string url;
  };
  void open_handed(const std::vector<Handed>& documents);
  // Sends the waiting document once the window's page is ready.
  void deliver_pending(const std::string& label);
  // The page asks for its document; this also marks it ready for events.
  std::optional<OpenedFile> take_opened_file(const std::string& label);
  // A page finished loading.
  void page_finished(const std::string& label);
  // The set-up hook has seen main.
  void set_main_seen();

  OpenFileState snapshot() const;

 private:
  void read_next();
  void route(const std::string& path, OpenedFile file, const std::optional<FileVersion>& version);

  std::deque<std::string> to_read_;  // main thread only
  bool reading_ = false;
  WindowHost& host_;
  const std::size_t max_windows_;
  mutable std::mutex mu_;
  OpenFileState state_;
};

// The whole file's bytes (checked afterwards by design_text_problem), or
// the error text; a file above `limit` is refused by its size, unread.
struct ReadText {
  std::optional<std::string> text;
  std::string error;
  std::optional<FileVersion> version;  // of the file as read
};
ReadText read_utf8_file(const std::string& path, std::uint64_t limit = kDocumentLimit);

}  // namespace vexa3d
