// The page API of the program's windows: its scripts, the page's calls and their replies.
#include "appshell/gtk/page_bridge.h"

#include <utility>

#include "appshell/gtk/gtk_app_shell.h"
#include "appshell/gtk/page_message.h"
#include "appshell/gtk/window_signal.h"
#include "appshell/invoke_key.h"
#include "appshell/page_api.h"

namespace albumeer::appshell::gtk {
namespace {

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

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto window = live_window(data);
  if (!window) return FALSE;
  window->shell().page_message(*window, value, reply);
  return TRUE;
}

}  // namespace

PageBridge::PageBridge(GtkAppShell& shell, const CommandGate& gate, CommandDispatch dispatch)
    : shell_(shell), gate_(gate), dispatch_(std::move(dispatch)), invoke_key_(new_invoke_key()) {}

void PageBridge::attach(WebKitWebView* view, const std::shared_ptr<GtkWebWindow>& window) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Top frame only, and the handler only in the bridge script's world: a call always comes
  // from the API of the page whose address the view reports.
  const std::string api = page_api_script(window->label(), window->label());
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
  connect_window_signal(content, message_signal.c_str(), on_page_message, window);
}

void PageBridge::receive(GtkWebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  // The rule decides from the head; the arguments are read only for a call it lets through.
  auto head = read_message_head(value, invoke_key_.size());
  if (!head) {
    reject(reply, jsc_value_get_context(value), head.error());
    return;
  }
  CommandCall call;
  call.command = std::move(head->command);
  call.invoke_key = std::move(head->invoke_key);
  call.read_args = [message = HeldMessage(shell_, value)] {
    return read_message_args(message.get());
  };
  const char* uri = webkit_web_view_get_uri(window.web_view());
  call.caller = {uri ? uri : "", window.label(), window.label()};
  call.app = shell_.shared_from_this();
  call.reply = reply_route(PendingReply(shell_, reply, jsc_value_get_context(value)));
  if (gate_) {
    gate_(std::move(call), invoke_key_, dispatch_);
  } else if (read_call_args(call) && (!dispatch_ || !dispatch_(call))) {
    reply_to_page(call, CommandReply::error("Command " + call.command + " not found"));
  }
}

}  // namespace albumeer::appshell::gtk
