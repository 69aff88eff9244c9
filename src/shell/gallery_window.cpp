/*
 * Opens the gallery web window at a checked http or https address. open_gallery_window remembers
 * the accepted address in LAST_SERVER_URL, then either steers the existing window there with a
 * script or builds a new window with fixed size and user agent.
 */
#include "shell/gallery_window.h"

#include "appshell/web_window_builder.h"
#include "shell/last_server_url.h"
#include "url/parsed_url.h"

namespace albumeer::shell {

// Escapes only double quotes and backslashes, so a"b\c becomes window.location.href = "a\"b\\c";.
std::string navigate_script(std::string_view serialization) {
  std::string script = NAVIGATE_SCRIPT_TEMPLATE;
  script += '"';
  for (const char c : serialization) {
    if (c == '"' || c == '\\') script += '\\';
    script += c;
  }
  script += "\";";
  return script;
}

std::shared_ptr<appshell::WebWindow> find_gallery_window(appshell::AppShell& app) {
  return app.find_web_window(GALLERY_WINDOW_LABEL);
}

std::expected<void, std::string> open_gallery_window(const std::shared_ptr<appshell::AppShell>& app,
                                                     std::string_view url) {
  auto parsed = url::ParsedUrl::parse(url);
  if (!parsed) return std::unexpected(ERR_INVALID_SERVER_URL);
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    return std::unexpected(ERR_UNSUPPORTED_SERVER_SCHEME);
  }
  // The parser's href is both what gets remembered and what the window loads, so the two always
  // match.
  const std::string& serialization = parsed->href();
  // Before any window work, so the address stays remembered when that fails.
  LAST_SERVER_URL().store(serialization);

  // The results of the script, show and focus are dropped, so an existing window always answers
  // success.
  if (auto window = find_gallery_window(*app)) {
    (void)window->run_script(navigate_script(serialization));
    (void)window->show();
    (void)window->set_focus();
    return {};
  }
  auto built = appshell::WebWindowBuilder(app, GALLERY_WINDOW_LABEL,
                                          appshell::WebviewUrl::external(serialization))
                   .title(GALLERY_WINDOW_TITLE)
                   .user_agent(GALLERY_USER_AGENT)
                   .inner_size(GALLERY_INNER_WIDTH, GALLERY_INNER_HEIGHT)
                   .min_inner_size(GALLERY_MIN_INNER_WIDTH, GALLERY_MIN_INNER_HEIGHT)
                   .build();
  // The builder's error text is passed on unchanged.
  if (!built) return std::unexpected(built.error());
  return {};
}

}  // namespace albumeer::shell
