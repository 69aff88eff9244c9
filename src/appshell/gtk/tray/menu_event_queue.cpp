// The tray menu's activations, handed to the handler from the main loop in order.
#include "appshell/gtk/tray/menu_event_queue.h"

#include <algorithm>
#include <utility>

namespace albumeer::appshell::gtk_tray {

MenuEventQueue::MenuEventQueue(std::function<void(std::string_view id)> handler)
    : handler_(std::move(handler)) {}

MenuEventQueue::~MenuEventQueue() { close(); }

void MenuEventQueue::post(std::string id) {
  if (closed_) {
    return;
  }
  auto* pending = new Pending{this, std::move(id)};
  pending_.push_back(pending);
  pending->source = g_idle_add(&MenuEventQueue::dispatch, pending);
}

void MenuEventQueue::close() {
  closed_ = true;
  for (Pending* pending : pending_) {
    g_source_remove(pending->source);
    delete pending;
  }
  pending_.clear();
}

gboolean MenuEventQueue::dispatch(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  MenuEventQueue* queue = pending->queue;
  queue->pending_.remove(pending);
  const std::string id = std::move(pending->id);
  delete pending;
  // The handler may remove or even destroy the tray: run a copy and touch nothing after.
  auto handler = queue->handler_;
  if (handler) {
    handler(id);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace albumeer::appshell::gtk_tray
