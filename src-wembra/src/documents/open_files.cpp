#include "documents/open_files.h"

#include "documents/design_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "lib/app_identity.h"
#include "lib/file_chunks.h"
#include "lib/whole_file.h"
#include "text/message_text.h"
#include "text/os_error.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vexa3d {

ReadText read_utf8_file(const std::string& path, std::uint64_t limit) {
  ReadText out;
  // Non-blocking, so that a FIFO named like a document cannot stall the
  // main loop; a regular file reads the same either way.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    out.error = os_error_text(errno);
    return out;
  }
  WholeFile read = read_whole_file(fd, limit);
  out.version = version_of_fd(fd);
  close(fd);
  if (read.too_large) {
    out.error = too_large_text(read.too_large, limit);
  } else if (read.not_regular) {
    out.error = kNotRegular;
  } else if (!read.bytes) {
    out.error = os_error_text(read.error);
  } else {
    out.text = std::move(read.bytes);
  }
  return out;
}

void OpenFiles::open_file_in_app(const std::string& path) {
  if (!has_lumo_extension(path)) return;
  to_read_.push_back(path);
  if (!reading_) read_next();
}

void OpenFiles::read_next() {
  if (to_read_.empty()) {
    reading_ = false;
    return;
  }
  reading_ = true;
  auto path = std::make_shared<std::string>(std::move(to_read_.front()));
  to_read_.pop_front();
  // A large document takes a while to read and check; every window goes on
  // meanwhile, and the next document waits its turn.
  auto read = std::make_shared<ReadText>();
  host_.off_main(
      [path, read] {
        try {
          *read = read_utf8_file(*path);
          if (read->text) {
            if (auto problem = design_text_problem(*read->text)) {
              read->text.reset();
              read->error = std::move(*problem);
            }
          }
        } catch (const std::exception& e) {
          read->error = e.what();
        }
      },
      [this, path, read] {
        const std::string shown = utf8_lossy(*path);
        if (!read->text) {
          host_.log_line("UI_openfile: " + shown + " nicht lesbar: " + read->error);
          // The box names a long path by its beginning and end; the log keeps it whole.
          host_.message_box("\"" + path_in_message(*path) + "\" konnte nicht geoeffnet werden: " + read->error);
        } else {
          route(*path, OpenedFile{utf8_lossy(last_component(*path).value_or("")),
                                  std::move(*read->text)},
                read->version);
        }
        read_next();
      });
}

void OpenFiles::route(const std::string& path, OpenedFile file,
                      const std::optional<FileVersion>& version) {
  const std::string shown = utf8_lossy(path);

  // Looked up before the lock: the registry is ours (main thread) and holds
  // no lock, so the order state-then-registry cannot invert.
  const bool main_exists = host_.window_exists("main");
  const std::size_t open_windows = host_.window_count();
  std::string label;
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Main takes the document only while its page is not ready yet (the
    // launch case); a ready page may hold the user's edited work, which the
    // page would replace without asking, so later documents get a window.
    const bool main_ready = state_.ready_labels.count("main") > 0;
    if (!state_.main_claimed && !main_ready && (main_exists || !state_.main_seen)) {
      label = "main";
    } else if (open_windows >= max_windows_) {
      full = true;
    } else {
      label = "doc-" + std::to_string(state_.next_doc++);
    }
    if (!full) {
      state_.main_claimed = true;
      state_.pending_files[label] = std::move(file);
    }
  }
  if (full) {
    const std::string why = "schon " + std::to_string(open_windows) + " Fenster offen, mehr nicht zugleich";
    host_.log_line("UI_openfile: " + shown + " nicht geoeffnet: " + why);
    host_.message_box("\"" + path_in_message(path) + "\" wurde nicht geöffnet: Es sind schon " +
                      std::to_string(open_windows) +
                      " Fenster offen. Bitte schließe ein Fenster und öffne die Datei dann noch einmal.");
    return;
  }
  host_.log_line("UI_openfile: " + shown + " -> Fenster " + label);
  if (version) host_.document_opened(label, path, *version);
  if (label == "main") {
    deliver_pending(label);
    return;
  }
  const std::string title = host_.window_title("main").value_or("LUMO3D");
  if (auto err = host_.create_document_window(label, title)) {
    host_.log_line("UI_openfile: Fenster " + label + " nicht anlegbar: " + *err);
    std::lock_guard<std::mutex> lock(mu_);
    state_.pending_files.erase(label);
    return;
  }
  deliver_pending(label);
}

void OpenFiles::open_urls(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    const auto path = file_url_to_path(url);
    if (!path) {
      host_.log_line("UI_openfile: keine Datei-URL: " + utf8_lossy(url));
      continue;
    }
    open_file_in_app(*path);
  }
}

void OpenFiles::open_handed(const std::vector<Handed>& documents) {
  for (const auto& d : documents) {
    if (d.path) open_file_in_app(*d.path);
    else open_urls({d.url});
  }
}

void OpenFiles::deliver_pending(const std::string& label) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!state_.ready_labels.count(label)) return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  auto it = state_.pending_files.find(label);
  if (it == state_.pending_files.end()) return;
  OpenedFile file = std::move(it->second);
  state_.pending_files.erase(it);
  // Emitted under the lock, so a take from the same page cannot see the
  // document both waiting and sent.
  if (auto err = host_.emit_open_file(label, file)) {
    host_.log_line("UI_openfile: Zustellung an " + label + " fehlgeschlagen: " + *err);
  }
}

std::optional<OpenedFile> OpenFiles::take_opened_file(const std::string& label) {
  std::lock_guard<std::mutex> lock(mu_);
  state_.ready_labels.insert(label);
  auto it = state_.pending_files.find(label);
  if (it == state_.pending_files.end()) return std::nullopt;
  OpenedFile file = std::move(it->second);
  state_.pending_files.erase(it);
  return file;
}

void OpenFiles::page_finished(const std::string& label) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    state_.ready_labels.insert(label);
    if (label == "main") state_.main_seen = true;
  }
  deliver_pending(label);
}

void OpenFiles::set_main_seen() {
  std::lock_guard<std::mutex> lock(mu_);
  state_.main_seen = true;
}

OpenFileState OpenFiles::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_;
}

}  // namespace vexa3d
