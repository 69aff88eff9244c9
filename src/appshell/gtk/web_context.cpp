// The web views' context (profile, local scheme, downloads) and the spare view made at start.
#include "appshell/gtk/web_context.h"

#include <string>
#include <utility>

#include "appshell/gtk/download_prompt.h"

namespace albumeer::appshell::gtk {
namespace {

constexpr guint SPARE_VIEW_SECONDS = 30;

}  // namespace

WebContext::WebContext(const AppShellSettings& settings, LocalScheme& local_scheme)
    : settings_(settings), local_scheme_(local_scheme) {}

WebKitWebContext* WebContext::context() {
  if (context_) return context_;
  const std::string& folder = settings_.data_directory;
  WebKitWebsiteDataManager* data = nullptr;
  if (folder.empty()) {
    data = webkit_website_data_manager_new(nullptr);
  } else {
    g_mkdir_with_parents(folder.c_str(), 0700);
    data = webkit_website_data_manager_new("base-data-directory", folder.c_str(),
                                           "base-cache-directory", folder.c_str(), nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!folder.empty()) {
    // Without this, cookies (the gallery's login) last only as long as the process.
    const std::string cookies = folder + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  local_scheme_.register_on(context_);
  prompt_for_downloads(context_);
  return context_;
}

WebKitWebView* WebContext::new_view() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  return WEBKIT_WEB_VIEW(g_object_ref_sink(view));
}

WebKitWebView* WebContext::take_view() {
  if (WebKitWebView* view = std::exchange(spare_view_, nullptr)) return view;
  return new_view();
}

void WebContext::prepare_spare_view() {
  spare_view_ = new_view();
  // A script in the empty document starts the view's web process without a navigation, so
  // nothing enters its history. With an expected origin, the script also has the network
  // process connect to it, so that the window's first request finds the connection (and the
  // TLS stack) ready instead of waiting for them.
  static constexpr char PRECONNECT[] =
      "const link = document.createElement('link');"
      "link.rel = 'preconnect';"
      "link.href = origin;"
      "document.head.appendChild(link);";
  if (settings_.expected_origin.empty()) {
    webkit_web_view_evaluate_javascript(spare_view_, "0", 1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  } else {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "origin", "s", settings_.expected_origin.c_str());
    webkit_web_view_call_async_javascript_function(spare_view_, PRECONNECT, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
  }
  // Not taken by then: no window is coming, and an idle web process is not kept for nothing.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, SPARE_VIEW_SECONDS,
      [](gpointer self) {
        static_cast<WebContext*>(self)->drop_spare_view();
        return gboolean(G_SOURCE_REMOVE);
      },
      this, nullptr);
}

void WebContext::drop_spare_view() {
  if (WebKitWebView* view = std::exchange(spare_view_, nullptr)) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }
}

}  // namespace albumeer::appshell::gtk
