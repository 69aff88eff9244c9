#include "appshell/gtk/gtk_app_shell.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>

#include "appshell/gtk/page_message.h"
#include "appshell/gtk/page_window.h"
#include "appshell/invoke_key.h"
#include "appshell/page_api.h"
#include "appshell/task_pool.h"

namespace albumeer::appshell::gtk {
namespace {

constexpr int START_FAILURE_EXIT_CODE = 101;

// Signal handlers find their window through a weak handle, so a late signal after the
// window went away does nothing.
using WindowRef = std::weak_ptr<GtkWebWindow>;

void delete_window_ref(gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); }

template <typename Callback>
void connect(gpointer instance, const char* signal, Callback callback,
             const std::shared_ptr<GtkWebWindow>& window) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WindowRef(window),
                        delete_window_ref, GConnectFlags(0));
}

// The handler's window, unless it went away or was destroyed.
std::shared_ptr<GtkWebWindow> live_window(gpointer data) {
  auto window = static_cast<WindowRef*>(data)->lock();
  return window && !window->destroyed() ? window : nullptr;
}

GdkPixbuf* pixbuf_of(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                int(image.height), int(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

[[noreturn]] void fail_start(const std::string& message) {
  std::cerr << message << std::endl;
  end_process(START_FAILURE_EXIT_CODE);
}

void reject(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_from_json(context, page_rejection_json(text).c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// The page's pending call, released on the main thread as soon as its last holder lets go.
// WebKit settles a reply released unanswered with `undefined`, which no command replies and
// which the page API leaves pending.
class PendingReply {
 public:
  PendingReply(GtkAppShell& shell, WebKitScriptMessageReply* reply, JSCContext* context)
      : shell_(&shell), reply_(reply), context_(context) {
    webkit_script_message_reply_ref(reply_);
    g_object_ref(context_);
  }
  PendingReply(PendingReply&& other) noexcept
      : shell_(other.shell_),
        reply_(std::exchange(other.reply_, nullptr)),
        context_(std::exchange(other.context_, nullptr)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  PendingReply& operator=(PendingReply&&) = delete;

  ~PendingReply() {
    if (!reply_) return;
    shell_->run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Main thread.
  void answer(const CommandReply& reply) {
    if (reply.kind == CommandReply::Kind::success) {
      // The JSON text itself: the page's side reads it, not the program's main thread.
      JSCValue* value = jsc_value_new_string(context_, reply.body.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      reject(reply_, context_, reply.body);
    }
  }

  GtkAppShell& shell() const { return *shell_; }

 private:
  GtkAppShell* shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

ReplyRoute reply_route(PendingReply pending) {
  return ReplyRoute([pending = std::move(pending)](CommandReply reply) mutable {
    GtkAppShell& shell = pending.shell();
    shell.run_on_main([pending = std::move(pending), reply = std::move(reply)]() mutable {
      pending.answer(reply);
    });
  });
}

// The page's message, kept until its arguments are read or the call goes.
class HeldMessage {
 public:
  HeldMessage(GtkAppShell& shell, JSCValue* message)
      : shell_(&shell), message_(JSC_VALUE(g_object_ref(message))) {}
  HeldMessage(HeldMessage&& other) noexcept
      : shell_(other.shell_), message_(std::exchange(other.message_, nullptr)) {}
  HeldMessage(const HeldMessage&) = delete;
  HeldMessage& operator=(const HeldMessage&) = delete;
  HeldMessage& operator=(HeldMessage&&) = delete;
  ~HeldMessage() {
    if (message_) shell_->run_on_main([message = message_] { g_object_unref(message); });
  }

  JSCValue* get() const { return message_; }

 private:
  GtkAppShell* shell_;
  JSCValue* message_;
};

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto window = live_window(data);
  if (!window) return FALSE;
  return window->shell().deliver_close_request(*window) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  if (auto window = live_window(data)) window->shell().window_destroyed(*window);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (auto window = live_window(data)) {
    window->set_iconified((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  if (auto window = live_window(data)) {
    window->shell().deliver_event(
        *window, event->in ? WindowEventKind::focused : WindowEventKind::unfocused);
  }
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  if (auto window = live_window(data)) {
    const auto [moved, resized] =
        window->configure(event->x, event->y, event->width, event->height);
    if (moved) window->shell().deliver_event(*window, WindowEventKind::moved);
    if (resized) window->shell().deliver_event(*window, WindowEventKind::resized);
  }
  return FALSE;
}

void on_realize_without_maximize(GtkWidget* widget, gpointer resizable) {
  // GDK_FUNC_ALL with other bits set means: all but those.
  int functions = GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE;
  if (!GPOINTER_TO_INT(resizable)) functions |= GDK_FUNC_RESIZE;
  gdk_window_set_functions(gtk_widget_get_window(widget), GdkWMFunction(functions));
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto window = live_window(data);
  if (!window) return FALSE;
  window->shell().page_message(*window, value, reply);
  return TRUE;
}
}  // namespace

GtkAppShell::GtkAppShell(AppShellSettings settings, CommandDispatch dispatch,
                         std::vector<WindowEventListener> listeners, SetupStep setup)
    : settings_(std::move(settings)),
      dispatch_(std::move(dispatch)),
      listeners_(std::move(listeners)),
      setup_(std::move(setup)),
      main_thread_(std::this_thread::get_id()),
      invoke_key_(new_invoke_key()),
      local_scheme_(*this, settings_.serve_local),
      web_context_(settings_, local_scheme_) {
  adopt_state(std::move(settings_.state));
}

bool GtkAppShell::run_on_main(std::move_only_function<void()> fn) {
  if (!on_main_thread()) return post(std::move(fn));
  fn();
  return true;
}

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

gboolean GtkAppShell::on_queue_ready(gpointer self) {
  static_cast<GtkAppShell*>(self)->drain_queue();
  return G_SOURCE_REMOVE;
}

void GtkAppShell::drain_queue() {
  std::deque<std::move_only_function<void()>> batch;
  {
    std::lock_guard lock(queue_mutex_);
    batch.swap(queue_);
    wake_pending_ = false;
  }
  for (auto& fn : batch) fn();
}

void GtkAppShell::exit(int code) {
  auto self = shared_from_this();
  if (post([self, code] { self->begin_exit(code); })) return;
  // The queue closes only once the main thread is ending the process.
  if (!on_main_thread()) wait_for_process_end();
  take_down();
  end_process(code);
}

void GtkAppShell::wait_for_process_end() {
  while (true) pause();
}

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

void GtkAppShell::take_down() {
  if (tray_icon_) tray_icon_->remove();
  for (auto& window : windows_now()) {
    if (!window->destroyed()) gtk_widget_hide(GTK_WIDGET(window->gtk_window()));
  }
}

std::shared_ptr<WebWindow> GtkAppShell::find_web_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end() || found->second->destroyed()) return nullptr;
  return found->second;
}

std::optional<Image> GtkAppShell::default_window_icon() const {
  return settings_.default_window_icon;
}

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
  try {
    return outcome.get();
  } catch (const std::future_error&) {
    return std::unexpected("the event loop is closed");
  }
}

std::expected<std::shared_ptr<GtkWebWindow>, std::string> GtkAppShell::create_window(
    const WebWindowSpec& spec) {
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(spec.label)) {
      return std::unexpected("a window with the label `" + spec.label + "` already exists");
    }
  }
  auto window = std::make_shared<GtkWebWindow>(*this, spec.label);

  GtkWidget* view = GTK_WIDGET(web_context_.take_view());
  WebKitUserContentManager* content =
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  // Top frame only, and the handler only in the bridge script's world: a call always comes
  // from the API of the page whose address the view reports.
  const std::string api = page_api_script(spec.label, spec.label);
  const std::string bridge = page_bridge_script(invoke_key_);
  constexpr auto FRAMES = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto TIME = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  for (WebKitUserScript* script :
       {webkit_user_script_new(api.c_str(), FRAMES, TIME, nullptr, nullptr),
        webkit_user_script_new_for_world(bridge.c_str(), FRAMES, TIME, PAGE_API_WORLD, nullptr,
                                         nullptr)}) {
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, PAGE_MESSAGE_HANDLER, PAGE_API_WORLD);
  const std::string message_signal =
      std::string("script-message-with-reply-received::") + PAGE_MESSAGE_HANDLER;
  connect(content, message_signal.c_str(), on_page_message, window);
  open_page_windows(WEBKIT_WEB_VIEW(view));

  if (spec.user_agent) {
    webkit_settings_set_user_agent(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                   spec.user_agent->c_str());
  }

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, spec.title.c_str());
  // The label as the window role, so that window-manager tools can tell the windows apart.
  gtk_window_set_role(gtk_window, spec.label.c_str());
  gtk_container_add(GTK_CONTAINER(widget), view);
  g_object_unref(view);

  GdkGeometry geometry{};
  int hints = 0;
  if (spec.inner_size) {
    const int width = int(std::lround(spec.inner_size->width));
    const int height = int(std::lround(spec.inner_size->height));
    gtk_window_set_default_size(gtk_window, width, height);
    if (!spec.resizable) {
      // A non-resizable window would grow to the view's natural size; pin it.
      geometry.min_width = geometry.max_width = width;
      geometry.min_height = geometry.max_height = height;
      hints |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    }
  }
  if (!spec.resizable) gtk_window_set_resizable(gtk_window, FALSE);
  if (spec.min_inner_size && spec.resizable) {
    geometry.min_width = int(std::lround(spec.min_inner_size->width));
    geometry.min_height = int(std::lround(spec.min_inner_size->height));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GdkWindowHints(hints));
  if (spec.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (!spec.maximizable) {
    g_signal_connect(widget, "realize", G_CALLBACK(on_realize_without_maximize),
                     GINT_TO_POINTER(spec.resizable ? 1 : 0));
  }

  connect(widget, "delete-event", on_delete_event, window);
  connect(widget, "destroy", on_destroy, window);
  connect(widget, "window-state-event", on_window_state, window);
  connect(widget, "focus-in-event", on_focus_change, window);
  connect(widget, "focus-out-event", on_focus_change, window);
  connect(widget, "configure-event", on_configure, window);

  window->attach(gtk_window, WEBKIT_WEB_VIEW(view));
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(spec.label, window);
  }

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_address(spec.url).c_str());
  gtk_widget_show(view);
  if (spec.visible) {
    show_pending_windows();
    window->show_when_navigating(spec.focused);
  }
  return window;
}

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

void GtkAppShell::page_message(GtkWebWindow& window, JSCValue* value,
                               WebKitScriptMessageReply* reply) {
  // The rule decides from the head; the arguments are read only for a call it lets through.
  auto head = read_message_head(value, invoke_key_.size());
  if (!head) {
    reject(reply, jsc_value_get_context(value), head.error());
    return;
  }
  CommandCall call;
  call.command = std::move(head->command);
  call.invoke_key = std::move(head->invoke_key);
  call.read_args = [message = HeldMessage(*this, value)] {
    return read_message_args(message.get());
  };
  const char* uri = webkit_web_view_get_uri(window.web_view());
  call.caller = {uri ? uri : "", window.label(), window.label()};
  call.app = shared_from_this();
  call.reply = reply_route(PendingReply(*this, reply, jsc_value_get_context(value)));
  if (settings_.gate) {
    settings_.gate(std::move(call), invoke_key_, dispatch_);
  } else if (read_call_args(call) && (!dispatch_ || !dispatch_(call))) {
    reply_to_page(call, CommandReply::error("Command " + call.command + " not found"));
  }
}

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
