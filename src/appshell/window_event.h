#pragma once

namespace albumeer::appshell {

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, moved, resized };

// One event of a WebWindow, delivered to the window-event listeners on the main thread.
class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}

  WindowEventKind kind() const { return kind_; }

  // For close_requested only: keeps the window. Call it while handling the event.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

}  // namespace albumeer::appshell
