/*
 * Collects one window's settings in a WebWindowSpec: the constructor sets label and url, each
 * setter fills one field and returns the builder for chaining, and build passes the spec to the
 * AppShell.
 */
#include "appshell/web_window_builder.h"

#include "appshell/app_shell.h"

namespace albumeer::appshell {

WebWindowBuilder::WebWindowBuilder(std::shared_ptr<AppShell> app, std::string label, WebviewUrl url)
    : app_(std::move(app)) {
  spec_.label = std::move(label);
  spec_.url = std::move(url);
}

WebWindowBuilder& WebWindowBuilder::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}

WebWindowBuilder& WebWindowBuilder::user_agent(std::string user_agent) {
  spec_.user_agent = std::move(user_agent);
  return *this;
}

WebWindowBuilder& WebWindowBuilder::inner_size(double width, double height) {
  spec_.inner_size = LogicalSize{width, height};
  return *this;
}

WebWindowBuilder& WebWindowBuilder::min_inner_size(double width, double height) {
  spec_.min_inner_size = LogicalSize{width, height};
  return *this;
}

std::expected<std::shared_ptr<WebWindow>, std::string> WebWindowBuilder::build() {
  // A builder made without an AppShell gives an error text instead of calling through null.
  if (!app_) return std::unexpected("no application");
  return app_->build_web_window(std::move(spec_));
}

}  // namespace albumeer::appshell
