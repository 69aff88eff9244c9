// The local origin's scheme: the views it serves, and its answers made off the main thread.
#include "appshell/gtk/local_scheme.h"

#include <strings.h>

#include <exception>
#include <new>

#include "appshell/gtk/gtk_app_shell.h"
#include "appshell/local_origin.h"
#include "appshell/task_pool.h"

namespace albumeer::appshell::gtk {
namespace {

// The bytes keep the body itself alive rather than a copy of it.
GBytes* bytes_taking(std::vector<std::uint8_t> body) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
}

void finish_local_request(WebKitURISchemeRequest* request, LocalResponse answer) {
  const gint64 length = gint64(answer.body.size());
  GBytes* bytes = bytes_taking(std::move(answer.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, guint(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Replaces every header, Content-Type included: the list carries its own.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

LocalResponse text_response(int status, std::string text) {
  LocalResponse response;
  response.status = status;
  response.headers = {{"Access-Control-Allow-Origin", std::string(LOCAL_ORIGIN)},
                      {"Content-Type", "text/plain"}};
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace

std::string page_address(const WebviewUrl& url) {
  if (url.kind == WebviewUrl::Kind::external) return url.value;
  std::string_view path = url.value;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(LOCAL_ORIGIN) + "/" + std::string(path);
}

LocalScheme::LocalScheme(GtkAppShell& shell, const Serve& serve) : shell_(shell), serve_(serve) {}

void LocalScheme::register_on(WebKitWebContext* context) {
  const std::string scheme(LOCAL_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Local: remote pages can neither load nor fetch it.
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

void LocalScheme::serve(const std::shared_ptr<GtkWebWindow>& window) { served_.push_back(window); }

void LocalScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<LocalScheme*>(self)->answer(request);
}

bool LocalScheme::serves(WebKitWebView* view) const {
  if (!view) return false;
  for (const auto& served : served_) {
    const auto window = served.lock();
    if (window && !window->destroyed() && window->web_view() == view) return true;
  }
  return false;
}

void LocalScheme::answer(WebKitURISchemeRequest* request) {
  // Only the program's own windows see its files; any other view (a remote page's window)
  // gets a network error and nothing of them, whatever kind of request it made.
  if (!serves(webkit_uri_scheme_request_get_web_view(request))) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "forbidden");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  g_object_ref(request);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The shell, and with it this scheme, lasts until the worker is done.
  TaskPool::shared().spawn([self = shell_.shared_from_this(), this, request, uri = std::move(uri)] {
    LocalResponse answer;
    try {
      answer = serve_ ? serve_(uri) : text_response(404, "not found");
    } catch (const std::bad_alloc&) {
      std::terminate();
    } catch (const std::exception& error) {
      answer = text_response(500, error.what());
    }
    self->post([request, answer = std::move(answer)]() mutable {
      finish_local_request(request, std::move(answer));
      g_object_unref(request);
    });
  });
}

}  // namespace albumeer::appshell::gtk
