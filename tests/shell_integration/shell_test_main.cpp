// The program with test hooks, for the integration tests only. It serves a small test page
// as the main window's page (next to the real page files), reads control lines from standard
// input and announces on standard output when it is up.
//
//   tray <id>            the tray menu handler with that id, on the main thread
//   eval <label> <js>    runs a script in the window with that label
//   ping <n>             answers "pong <n>" from the main loop
//
// Every request that reaches the local origin's files is announced as "served <url>".
//
// ALBUMEER_TEST_FAIL=setup makes the setup step fail; =window adds a second main window.

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "run.h"
#include "shell/tray.h"

namespace {

using namespace albumeer;

constexpr char TEST_PAGE_PATH[] = "shell-test.html";

constexpr char TEST_PAGE[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>shell test</title></head><body><script>
// Reports go to the test's loopback server.
window.report = (base, name, value) =>
  fetch(base + "/report/" + name, { method: "POST", mode: "no-cors", body: JSON.stringify(value) });
window.call = (base, name, cmd, args) =>
  window.__ALBUMEER_IPC__.invoke(cmd, args).then(
    (value) => report(base, name, { ok: value === undefined ? "<undefined>" : value }),
    (error) => report(base, name, { err: error, type: typeof error }));
</script></body></html>
)HTML";

std::shared_ptr<appshell::AppShell> control_app;

void handle_line(const std::string& line) {
  if (line.rfind("ping ", 0) == 0) {
    std::cout << "pong " << line.substr(5) << std::endl;
  } else if (line.rfind("tray ", 0) == 0) {
    shell::on_tray_menu_event(control_app, line.substr(5));
  } else if (line.rfind("eval ", 0) == 0) {
    const auto space = line.find(' ', 5);
    if (space == std::string::npos) return;
    if (auto window = control_app->find_web_window(line.substr(5, space - 5))) {
      (void)window->run_script(line.substr(space + 1));
    } else {
      std::cout << "no window " << line.substr(5, space - 5) << std::endl;
    }
  }
}

gboolean on_control_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && text) {
      std::string line(text, length);
      g_free(text);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      handle_line(line);
      return TRUE;
    }
    g_free(text);
    if (status == G_IO_STATUS_AGAIN) return TRUE;
  }
  return FALSE;  // end of input: stop listening, keep running
}

appshell::LocalResponse test_page_response() {
  appshell::LocalResponse response;
  response.headers = {{"Access-Control-Allow-Origin", "app://localhost"},
                      {"Content-Type", "text/html"}};
  response.body.assign(TEST_PAGE, TEST_PAGE + sizeof TEST_PAGE - 1);
  return response;
}

}  // namespace

int main() {
  const char* fail = std::getenv("ALBUMEER_TEST_FAIL");
  const std::string failure = fail ? fail : "";
  RunHooks hooks;
  hooks.adjust_settings = [failure](appshell::AppShellSettings& settings) {
    for (auto& window : settings.windows) {
      if (window.label == "main") window.url = appshell::WebviewUrl::app(TEST_PAGE_PATH);
    }
    if (failure == "window" && !settings.windows.empty()) {
      settings.windows.push_back(settings.windows.front());
    }
    settings.serve_local = [real = std::move(settings.serve_local)](std::string_view url) {
      // One write, so that lines from workers do not mix.
      const std::string line = "served " + std::string(url) + "\n";
      (void)!write(STDOUT_FILENO, line.data(), line.size());
      if (url == std::string("app://localhost/") + TEST_PAGE_PATH) return test_page_response();
      return real(url);
    };
  };
  hooks.after_setup =
      [failure](std::shared_ptr<appshell::AppShell> app) -> std::expected<void, std::string> {
    if (failure == "setup") return std::unexpected("test setup failure");
    control_app = std::move(app);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_control_input, nullptr);
    std::cout << "ready" << std::endl;
    return {};
  };
  run_with(std::move(hooks));
}
