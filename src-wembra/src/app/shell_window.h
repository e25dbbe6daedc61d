// One window: a web view on the application's scheme with the bridge, under
// a drag strip along the top.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "lib/fullscreen.h"
#include "lib/long_replies.h"
#include "lib/page_messages.h"

namespace vexa3d {

class App;
struct PageCall;
struct ParsedCall;

// Page calls not answered yet, over all windows (for the test hook).
long unanswered_page_calls();

// Object data under which a dialog carries what its answer needs; freed with
// the dialog, answered or not.
inline constexpr const char* kDialogPendingKey = "vexa3d-pending";

class ShellWindow : public WindowOps {
 public:
  ShellWindow(App& app, const WindowSettings& wanted);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  GtkWidget* strip() const { return strip_; }
  bool fullscreen() const { return fullscreen_; }
  bool page_loaded() const { return loaded_; }
  std::string title() const;

  // The drag strip; once per window.
  void install_strip();

  // A dialog shown for this window: it goes when the window goes, and its
  // reference is dropped then unless `forget_dialog` came first.
  void keep_dialog(GObject* dialog);
  void forget_dialog(GObject* dialog);

  // WindowOps: GTK has one full-screen mode, so native and simple are one.
  Result<bool> is_native_fullscreen() override { return Result<bool>::success(fullscreen_); }
  std::optional<std::string> leave_native_fullscreen() override;
  std::optional<std::string> set_simple_fullscreen(bool enable) override;

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_inbox(gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* where,
                                    gpointer self);
  static gboolean on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self);

  // A message of the page, taken in on a turn of the main loop of its own.
  void take_message(const std::shared_ptr<PageCall>& call, JSCValue* message);
  // Messages not taken in yet are let go; their calls stay open calls.
  void drop_inbox();
  // Answers every open call and closes the window's dialogs.
  void settle_calls();
  // Dispatches the calls at the head of the queue whose parse has ended.
  void run_parsed();
  void dispatch(const std::shared_ptr<PageCall>& call, Result<BridgeCall> parsed,
                std::size_t size);
  // A piece of a long call, kept in the buffer `raw` it was copied into;
  // the last one parses the whole call aside.
  void take_piece(const std::shared_ptr<PageCall>& call, std::shared_ptr<char> raw,
                  std::string_view message);
  // Answers with the piece of a long answer that the page asks for.
  void give_reply_piece(const std::shared_ptr<PageCall>& call, std::string_view message);
  // Calls in pieces that will not end (a reload, the bound): dropped. After
  // the bound, the pieces still on their way are refused too.
  void drop_pieces(bool refuse_rest = false);
  // Runs `parse` on the pool, then the calls whose turn it is.
  void parse_aside(const std::shared_ptr<ParsedCall>& slot,
                   std::function<Result<BridgeCall>()> parse);

  App& app_;
  std::string label_;
  // Known only to the bridge in this window's top frame, and sent with every
  // call: a frame without the bridge cannot call the shell. What it keeps
  // out are frames of other origins (sandboxed ones included) and top-level
  // documents not of the app's origin, which get no bridge. It does not
  // separate frames of the page's own origin: those can reach the top
  // frame's objects, the bridge among them, and count as the page's own.
  // The camera likewise (camera_access.h): a frame's own camera and device
  // calls are refused before WebKit sees them, but a same-origin frame that
  // calls the top frame's navigator.mediaDevices makes the page's call.
  std::string call_token_;
  struct Inbound {
    std::shared_ptr<PageCall> call;
    JSCValue* message;  // a reference of ours
  };
  std::deque<Inbound> inbox_;
  guint inbox_source_ = 0;
  using OpenCalls = std::set<std::shared_ptr<PageCall>>;
  std::shared_ptr<OpenCalls> open_calls_ = std::make_shared<OpenCalls>();
  struct Parsing;
  std::shared_ptr<Parsing> parsing_;
  struct Part {
    std::shared_ptr<char> raw;  // as the web view's value was copied out
    std::string_view text;      // within it
  };
  struct Pieces {
    std::vector<Part> parts;
    std::shared_ptr<ParsedCall> slot;  // its place in the order
  };
  std::map<std::uint64_t, Pieces> pieces_;  // by the page's call number
  std::size_t pieces_size_ = 0;
  // Calls whose pieces were dropped at the bound, by number, until the page
  // loads again: their later pieces are refused, never put together.
  std::set<std::uint64_t> refused_pieces_;
  // Long answers whose pieces the page has yet to ask for.
  std::shared_ptr<LongReplies> long_replies_ = std::make_shared<LongReplies>();
  std::vector<GObject*> dialogs_;
  GtkWindow* window_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* strip_ = nullptr;
  bool fullscreen_ = false;
  bool loaded_ = false;
  bool destroyed_ = false;
};

}  // namespace vexa3d
