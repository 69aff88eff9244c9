// The shell itself: its queue to the main thread, its exit, its window list, start and run.
#include "appshell/gtk/gtk_app_shell.h"

#include <unistd.h>

#include <cstdio>
#include <future>
#include <iostream>

#include "appshell/task_pool.h"

namespace albumeer::appshell::gtk {
namespace {

// The process ends with this code when a window from the settings or the setup hook fails in
// start. The message goes to stderr first.
constexpr int START_FAILURE_EXIT_CODE = 101;

// Gives null for an empty image or when the byte count is not width × height × 4. For example, a
// 2×3 image needs exactly 24 bytes. The result is 8-bit RGBA with rows of width × 4 bytes.
GdkPixbuf* pixbuf_of(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    return nullptr;
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on `image` staying alive.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                int(image.height), int(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// _exit runs no atexit handlers and no static destructors, so stdio buffers are flushed by hand
// first. Without this, buffered output would be lost.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

[[noreturn]] void fail_start(const std::string& message) {
  std::cerr << message << std::endl;
  end_process(START_FAILURE_EXIT_CODE);
}

}  // namespace

// Members are initialized in declaration order: settings_ first, then the parts built from it. The
// thread running this constructor becomes the main thread.
GtkAppShell::GtkAppShell(AppShellSettings settings, CommandDispatch dispatch,
                         std::vector<WindowEventListener> listeners, SetupStep setup)
    : settings_(std::move(settings)),
      listeners_(std::move(listeners)),
      setup_(std::move(setup)),
      main_thread_(std::this_thread::get_id()),
      local_scheme_(*this, settings_.serve_local),
      web_context_(settings_, local_scheme_),
      page_bridge_(*this, settings_.gate, std::move(dispatch)),
      window_factory_(*this, web_context_, page_bridge_) {
  // Runs after every part exists. settings_.state is moved out here and is read nowhere else in
  // this class.
  adopt_state(std::move(settings_.state));
}

bool GtkAppShell::run_on_main(std::move_only_function<void()> fn) {
  if (!on_main_thread()) return post(std::move(fn));
  fn();
  return true;
}

// Callable from any thread. wake_pending_ stays true until drain_queue takes the batch, so ten
// posts before a drain add one idle source, not ten. After begin_exit closes the queue, this
// returns false and drops fn unrun.
bool GtkAppShell::post(std::move_only_function<void()> fn) {
  std::lock_guard lock(queue_mutex_);
  if (loop_gone_) return false;
  queue_.push_back(std::move(fn));
  if (!wake_pending_) {
    wake_pending_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkAppShell::on_queue_ready, this, nullptr);
  }
  return true;
}

// The source always removes itself. The next post adds a fresh one, because drain_queue cleared
// wake_pending_.
gboolean GtkAppShell::on_queue_ready(gpointer self) {
  static_cast<GtkAppShell*>(self)->drain_queue();
  return G_SOURCE_REMOVE;
}

// The batch runs outside the lock, so a function in it may post again. Such posts land in the
// emptied queue and schedule a new idle source.
void GtkAppShell::drain_queue() {
  std::deque<std::move_only_function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    wake_pending_ = false;
  }
  for (auto& fn : batch) fn();
}

// Any thread may call this; the exit runs as begin_exit on the main loop. If posting fails, a
// worker blocks forever, while the main thread hides everything and ends at once.
void GtkAppShell::exit(int code) {
  auto self = shared_from_this();
  if (post([self, code] { self->begin_exit(code); })) return;
  // The queue closes only once the main thread is ending the process.
  if (!on_main_thread()) wait_for_process_end();
  take_down();
  end_process(code);
}

// pause returns after each handled signal, hence the loop. The thread is ended by the main
// thread's _exit.
void GtkAppShell::wait_for_process_end() {
  while (true) pause();
}

// Main thread only. Once exiting_ is set, further requests are ignored. If a run-event callback
// prevents the exit, exiting_ stays false and the loop keeps running, so a later exit asks again.
void GtkAppShell::begin_exit(int code) {
  if (exiting_) return;
  RunEvent event(RunEvent::Kind::exit_requested, code);
  if (on_run_event_) on_run_event_(event);
  if (event.exit_prevented()) return;
  exiting_ = true;
  // Whatever reached the queue still runs (replies to pages included), until it is empty.
  while (true) {
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) {
        // loop_gone_ is set under the same lock as the empty check. A racing post therefore either
        // lands first and gets drained, or sees loop_gone_ and is refused.
        loop_gone_ = true;
        break;
      }
    }
    drain_queue();
  }
  // Let the web views send out what they were handed.
  for (int round = 0; round < 100 && g_main_context_pending(nullptr); ++round) {
    g_main_context_iteration(nullptr, FALSE);
  }
  finish_exit(code);
}

// Reached from begin_exit and from run when gtk_main returns. The display flush sends the hides
// from take_down to the display server before _exit.
void GtkAppShell::finish_exit(int code) {
  // The tray speaks on the session bus: its last replies and its removal go out first. The
  // connection is held across the removal, which drops the tray's own hold on it; asking
  // for the bus afterwards would open a new connection with nothing to send.
  GDBusConnection* bus =
      tray_icon_ ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  take_down();
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  if (bus) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  end_process(code);
}

std::vector<std::shared_ptr<GtkWebWindow>> GtkAppShell::windows_now() {
  std::vector<std::shared_ptr<GtkWebWindow>> windows;
  std::lock_guard lock(windows_mutex_);
  for (const auto& [label, window] : windows_) windows.push_back(window);
  return windows;
}

// Windows are hidden rather than destroyed because both callers end the process right after. A
// window already marked destroyed has no GTK window to hide.
void GtkAppShell::take_down() {
  if (tray_icon_) tray_icon_->remove();
  for (auto& window : windows_now()) {
    if (!window->destroyed()) gtk_widget_hide(GTK_WIDGET(window->gtk_window()));
  }
}

// A destroyed window counts as absent even while the map still holds it. std::less<> lets the
// string_view look up without building a std::string.
std::shared_ptr<WebWindow> GtkAppShell::find_web_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end() || found->second->destroyed()) return nullptr;
  return found->second;
}

std::optional<Image> GtkAppShell::default_window_icon() const {
  return settings_.default_window_icon;
}

// A new tray replaces the current one, whose removal comes first. Built without tray support,
// every call fails.
std::expected<void, std::string> GtkAppShell::create_tray_icon(
    const std::optional<Image>& icon, std::vector<TrayMenuItem> items,
    std::function<void(std::string_view id)> on_menu_event) {
#ifdef ALBUMEER_HAVE_TRAY
  auto tray = appshell::create_tray_icon(icon, std::move(items), std::move(on_menu_event));
  if (!tray) return std::unexpected(tray.error());
  if (tray_icon_) tray_icon_->remove();
  tray_icon_ = std::move(*tray);
  return {};
#else
  (void)icon;
  (void)items;
  (void)on_menu_event;
  return std::unexpected("tray icons are not supported");
#endif
}

// On the main thread the window is built directly, which avoids waiting on a queue only that
// thread drains. Any other thread posts the build and blocks on the future.
std::expected<std::shared_ptr<WebWindow>, std::string> GtkAppShell::build_web_window(
    WebWindowSpec spec) {
  using Result = std::expected<std::shared_ptr<WebWindow>, std::string>;
  if (on_main_thread()) {
    auto window = create_window(spec);
    if (!window) return std::unexpected(window.error());
    return *window;
  }
  auto promise = std::make_shared<std::promise<Result>>();
  auto outcome = promise->get_future();
  auto self = shared_from_this();
  const bool posted = post([self, spec = std::move(spec), promise]() {
    auto window = self->create_window(spec);
    if (window) {
      promise->set_value(Result(*window));
    } else {
      promise->set_value(std::unexpected(window.error()));
    }
  });
  if (!posted) return std::unexpected("the event loop is closed");
  // If the posted function is destroyed without running, the promise is destroyed with it and get
  // throws broken_promise. That case is reported like a closed loop.
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    return std::unexpected("the event loop is closed");
  }
}

// Every insert runs on the main thread, so the label cannot be taken between the check and the
// emplace. The lock is for readers on other threads.
std::expected<std::shared_ptr<GtkWebWindow>, std::string> GtkAppShell::create_window(
    const WebWindowSpec& spec) {
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(spec.label)) {
      return std::unexpected("a window with the label `" + spec.label + "` already exists");
    }
  }
  auto window = window_factory_.build(spec);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(spec.label, window);
  }
  WebKitWebView* view = window->web_view();
  webkit_web_view_load_uri(view, page_address(spec.url).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (spec.visible) {
    show_pending_windows();
    window->show_when_navigating(spec.focused);
  }
  return window;
}

// Each listener sees the same event, and any one of them can prevent the close. The result is true
// when one did.
bool GtkAppShell::deliver_close_request(GtkWebWindow& window) {
  WindowEvent event(WindowEventKind::close_requested);
  for (auto& listener : listeners_) listener(window, event);
  return event.close_prevented();
}

void GtkAppShell::deliver_event(GtkWebWindow& window, WindowEventKind kind) {
  WindowEvent event(kind);
  for (auto& listener : listeners_) listener(window, event);
}

void GtkAppShell::show_pending_windows() {
  for (const auto& window : windows_now()) window->show_pending();
}

// keep holds the window alive while its map entry, possibly its last owner, is erased and the
// listeners run. The entry is erased only if it is this very window, so a newer window under the
// same label stays.
void GtkAppShell::window_destroyed(GtkWebWindow& window) {
  auto keep = window.shared_from_this();
  {
    std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(window.label());
    if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
  }
  window.mark_destroyed();
  deliver_event(window, WindowEventKind::destroyed);
}

// Runs once, from the first idle callback inside gtk_main. A failed window or setup hook ends the
// process with START_FAILURE_EXIT_CODE. The ready event follows only after setup has succeeded.
void GtkAppShell::start() {
  if (settings_.default_window_icon) {
    if (GdkPixbuf* icon = pixbuf_of(*settings_.default_window_icon)) {
      gtk_window_set_default_icon(icon);
      g_object_unref(icon);
    }
  }
  for (const auto& spec : settings_.windows) {
    auto window = create_window(spec);
    if (!window) fail_start("Failed to setup app: " + window.error());
    local_scheme_.serve(*window);
  }
  web_context_.prepare_spare_view();
  if (setup_) {
    auto done = setup_(shared_from_this());
    if (!done) {
      fail_start("Failed to setup app: error encountered during setup hook: " + done.error());
    }
  }
  RunEvent ready(RunEvent::Kind::ready, 0);
  if (on_run_event_) on_run_event_(ready);
  // Paid here, while the web processes start, rather than when the first page needs them:
  // the first script context of the process (a page's first call is read into a script
  // value; about 15 ms) and the workers that answer the page's first requests.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) {
        g_object_unref(jsc_context_new());
        TaskPool::shared();
        return gboolean(G_SOURCE_REMOVE);
      },
      nullptr, nullptr);
}

// on_run_event_ is set before start is scheduled, so the ready event reaches the callback. Start
// is deferred into the loop so that posted work and window signals are serviced. If gtk_main ever
// returns, the shell ends with code 0.
void GtkAppShell::run(RunEventCallback on_event) {
  on_run_event_ = std::move(on_event);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) {
        static_cast<GtkAppShell*>(self)->start();
        return gboolean(G_SOURCE_REMOVE);
      },
      this, nullptr);
  gtk_main();
  finish_exit(0);
}

}  // namespace albumeer::appshell::gtk
