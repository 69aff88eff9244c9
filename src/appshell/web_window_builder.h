#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "appshell/web_window.h"

namespace albumeer::appshell {

class AppShell;

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// What a web view loads: a path on the program's local origin, or an external address.
struct WebviewUrl {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value;

  static WebviewUrl app(std::string path) { return {Kind::app, std::move(path)}; }
  static WebviewUrl external(std::string url) { return {Kind::external, std::move(url)}; }
};

// Everything a new window is made from; unset fields keep the platform's defaults.
struct WebWindowSpec {
  std::string label;
  WebviewUrl url;
  std::string title;
  std::optional<std::string> user_agent;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool visible = true;
  bool focused = true;
  bool resizable = true;
  bool maximizable = true;
  bool center = false;
};

// Collects the settings of one new window and builds it through its AppShell.
class WebWindowBuilder {
 public:
  WebWindowBuilder(std::shared_ptr<AppShell> app, std::string label, WebviewUrl url);

  WebWindowBuilder& title(std::string title);
  WebWindowBuilder& user_agent(std::string user_agent);
  WebWindowBuilder& inner_size(double width, double height);
  WebWindowBuilder& min_inner_size(double width, double height);

  const WebWindowSpec& spec() const { return spec_; }

  // The new window, which the AppShell keeps, or the platform's error text. A label that is
  // already in use is an error. Callable on any thread.
  std::expected<std::shared_ptr<WebWindow>, std::string> build();

 private:
  std::shared_ptr<AppShell> app_;
  WebWindowSpec spec_;
};

}  // namespace albumeer::appshell
