// The shell itself: its queue to the main thread, its exit, its window list, start and run.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appshell/app_shell.h"
#include "appshell/app_shell_builder.h"
#include "appshell/gtk/gtk_web_window.h"
#include "appshell/gtk/local_scheme.h"
#include "appshell/gtk/page_bridge.h"
#include "appshell/gtk/web_context.h"
#include "appshell/gtk/window_factory.h"

namespace albumeer::appshell::gtk {

// The AppShell on the GTK main loop. The thread that builds it is the main thread; it owns
// every GTK and WebKit object. Its parts (the local scheme, the web context, the page bridge,
// the window factory) are its own and get what they need of it by reference.
class GtkAppShell : public AppShell, public std::enable_shared_from_this<GtkAppShell> {
 public:
  GtkAppShell(AppShellSettings settings, CommandDispatch dispatch,
              std::vector<WindowEventListener> listeners, SetupStep setup);
  GtkAppShell(const GtkAppShell&) = delete;
  GtkAppShell& operator=(const GtkAppShell&) = delete;

  void exit(int code) override;
  bool post(std::move_only_function<void()> fn) override;
  std::shared_ptr<WebWindow> find_web_window(std::string_view label) override;
  std::expected<std::shared_ptr<WebWindow>, std::string> build_web_window(
      WebWindowSpec spec) override;
  std::optional<Image> default_window_icon() const override;
  std::expected<void, std::string> create_tray_icon(
      const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
      std::function<void(std::string_view id)> on_menu_event) override;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Runs `fn` on the main thread: now when called there, else posted. False when the event
  // loop is closed.
  bool run_on_main(std::move_only_function<void()> fn);

  [[noreturn]] void run(RunEventCallback on_event);

  // Main-thread callbacks of the windows and web views.
  bool deliver_close_request(GtkWebWindow& window);
  void deliver_event(GtkWebWindow& window, WindowEventKind kind);
  void window_destroyed(GtkWebWindow& window);
  // Shows every window whose show is still waiting for its navigation, so that a window
  // shown, raised or created now comes up over them, as it would have without the wait.
  void show_pending_windows();
  void page_message(GtkWebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    page_bridge_.receive(window, value, reply);
  }

 protected:
  // Main thread only: removes the tray icon and hides every window.
  virtual void take_down();
  // A worker's exit once the main thread is ending the process: GTK is not the worker's to
  // touch, so it waits for the end.
  [[noreturn]] virtual void wait_for_process_end();

 private:
  void start();
  // A copy of the window list, so that the windows can be worked on without the lock.
  std::vector<std::shared_ptr<GtkWebWindow>> windows_now();
  std::expected<std::shared_ptr<GtkWebWindow>, std::string> create_window(
      const WebWindowSpec& spec);
  void drain_queue();
  void begin_exit(int code);
  [[noreturn]] void finish_exit(int code);
  static gboolean on_queue_ready(gpointer self);

  AppShellSettings settings_;
  std::vector<WindowEventListener> listeners_;
  SetupStep setup_;
  RunEventCallback on_run_event_;
  std::thread::id main_thread_;

  std::mutex queue_mutex_;
  std::deque<std::move_only_function<void()>> queue_;
  bool wake_pending_ = false;
  bool loop_gone_ = false;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows_;

  // Serves the windows made from the settings at start, and no others.
  LocalScheme local_scheme_;
  WebContext web_context_;
  PageBridge page_bridge_;
  WindowFactory window_factory_;
  std::unique_ptr<TrayIcon> tray_icon_;
  bool exiting_ = false;
};

}  // namespace albumeer::appshell::gtk
