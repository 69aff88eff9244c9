// One window of the program: its GTK window and web view, worked on from any thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appshell/web_window.h"

namespace albumeer::appshell::gtk {

class GtkAppShell;

// One GtkWindow holding one WebKitWebView. The GTK objects are touched on the main thread
// only; the handle itself may be kept and used anywhere.
class GtkWebWindow : public WebWindow, public std::enable_shared_from_this<GtkWebWindow> {
 public:
  GtkWebWindow(GtkAppShell& shell, std::string label);
  ~GtkWebWindow() override;

  const std::string& label() const override { return label_; }
  GtkAppShell& shell() const { return shell_; }
  WindowResult show() override;
  WindowResult hide() override;
  WindowResult unminimize() override;
  WindowResult set_focus() override;
  WindowResult center() override;
  WindowResult run_script(std::string script) override;

  // Main thread only.
  void attach(GtkWindow* window, WebKitWebView* view);
  void mark_destroyed();
  bool destroyed() const { return destroyed_; }
  void set_iconified(bool iconified) { iconified_ = iconified; }
  // Records the frame's place and size; tells whether each changed.
  std::pair<bool, bool> configure(int x, int y, int width, int height) {
    const bool moved = x != x_ || y != y_;
    const bool resized = width != width_ || height != height_;
    x_ = x, y_ = y, width_ = width, height_ = height;
    return {moved, resized};
  }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // Shows the window once the navigation just asked of its view is under way (or has failed),
  // or after a short while at the latest. Mapping the window sets up the view's drawing in
  // its web process, which would otherwise come before the navigation's request.
  void show_when_navigating(bool focus);
  // Shows it now if it is still waiting.
  void show_pending();

 private:
  WindowResult on_main(std::function<void(GtkWebWindow&)> operation);
  void cancel_pending_show();

  GtkAppShell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> destroyed_ = false;
  bool iconified_ = false;
  bool pending_focus_ = false;
  gulong pending_changed_ = 0;
  gulong pending_failed_ = 0;
  guint pending_timeout_ = 0;
  int x_ = -1, y_ = -1, width_ = -1, height_ = -1;
};

}  // namespace albumeer::appshell::gtk
