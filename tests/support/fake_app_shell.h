/*
 * Thread-safe fakes of the app shell and its web windows for tests. `FakeWebWindow` records each
 * request as a string and can be told to fail them all. `FakeAppShell` keeps windows by label,
 * records every build spec, exit code and tray icon, and runs posted closures on the calling
 * thread. Tests drive it directly with `add_window`, `close_window` and the `fail_*` setters, then
 * read copies back through the accessors.
 */
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "appshell/app_shell.h"

namespace albumeer::testing {

// A window that records the requests made of it, from any thread.
class FakeWebWindow : public appshell::WebWindow {
 public:
  explicit FakeWebWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  appshell::WindowResult show() override { return record("show"); }
  appshell::WindowResult hide() override { return record("hide"); }
  appshell::WindowResult unminimize() override { return record("unminimize"); }
  appshell::WindowResult set_focus() override { return record("set_focus"); }
  appshell::WindowResult center() override { return record("center"); }
  // The whole script is appended to the record, so tests can compare the exact navigation text.
  appshell::WindowResult run_script(std::string script) override {
    return record("run_script " + script);
  }

  // Every request, in order: "show", "run_script <script>", ...
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Makes every later request fail with `error`.
  void fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }

 private:
  // The request is recorded before the error check, so failing requests still show up in
  // `requests()`.
  appshell::WindowResult record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    if (error_) return std::unexpected(*error_);
    return {};
  }

  std::string label_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::optional<std::string> error_;
};

// Records what commands ask of the application; posted closures run at once.
class FakeAppShell : public appshell::AppShell {
 public:
  // The template constructor below hands `state` to the base's `set_state`.
  FakeAppShell() = default;
  template <typename T>
  explicit FakeAppShell(std::shared_ptr<const T> state) {
    set_state(std::move(state));
  }

  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
  }
  bool post(std::move_only_function<void()> fn) override {
    // Running the closure inline means posted work has finished by the time `post` returns. This
    // keeps the order of recorded requests deterministic.
    fn();
    return true;
  }

  std::shared_ptr<appshell::WebWindow> find_web_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : found->second;
  }

  // Like the platform: a label in use is an error; `fail_builds` makes every build fail.
  std::expected<std::shared_ptr<appshell::WebWindow>, std::string> build_web_window(
      appshell::WebWindowSpec spec) override {
    std::lock_guard lock(mutex_);
    // The spec is recorded before either failure, so `built_specs()` also counts failed and
    // refused builds.
    built_specs_.push_back(spec);
    // A forced failure takes precedence over the duplicate-label check.
    if (build_error_) return std::unexpected(*build_error_);
    if (windows_.contains(spec.label)) {
      // Building again under a label that is in use is refused with this text, as the concurrent
      // gallery test expects.
      return std::unexpected("a window with the label `" + spec.label + "` already exists");
    }
    auto window = std::make_shared<FakeWebWindow>(spec.label);
    windows_.emplace(spec.label, window);
    return window;
  }

  std::optional<appshell::Image> default_window_icon() const override {
    std::lock_guard lock(mutex_);
    return default_icon_;
  }

  std::expected<void, std::string> create_tray_icon(
      const std::optional<appshell::Image>& icon, std::vector<appshell::TrayMenuItem> items,
      std::function<void(std::string_view id)> on_menu_event) override {
    std::lock_guard lock(mutex_);
    if (tray_error_) return std::unexpected(*tray_error_);
    // Each successful call replaces the stored tray, handler included.
    tray_ = Tray{icon, std::move(items), std::move(on_menu_event)};
    return {};
  }

  std::vector<int> exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
  }

  // Windows: add one as if it had been built earlier, or drop one as if the user closed it.
  std::shared_ptr<FakeWebWindow> add_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<FakeWebWindow>(label);
    // Unlike `build_web_window`, this replaces any window already under the label and records no
    // spec.
    windows_[label] = window;
    return window;
  }
  std::shared_ptr<FakeWebWindow> window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }
  void close_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    // Only the map entry goes away; a test still holding the window can read its recorded
    // requests.
    windows_.erase(label);
  }
  // Every build asked for, failed ones included.
  std::vector<appshell::WebWindowSpec> built_specs() const {
    std::lock_guard lock(mutex_);
    return built_specs_;
  }
  // Passing nullopt ends forced failures, so later builds succeed again.
  void fail_builds(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    build_error_ = std::move(error);
  }

  // Tray: what create_tray_icon was given.
  struct Tray {
    std::optional<appshell::Image> icon;
    std::vector<appshell::TrayMenuItem> items;
    std::function<void(std::string_view id)> on_menu_event;
  };
  std::optional<Tray> tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
  }
  void fail_tray(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    tray_error_ = std::move(error);
  }
  void set_default_window_icon(std::optional<appshell::Image> icon) {
    std::lock_guard lock(mutex_);
    default_icon_ = std::move(icon);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> exit_codes_;
  // Ordered map from label to window, used for both lookup and duplicate detection.
  std::map<std::string, std::shared_ptr<FakeWebWindow>> windows_;
  std::vector<appshell::WebWindowSpec> built_specs_;
  std::optional<std::string> build_error_;
  std::optional<appshell::Image> default_icon_;
  std::optional<Tray> tray_;
  std::optional<std::string> tray_error_;
};

}  // namespace albumeer::testing
