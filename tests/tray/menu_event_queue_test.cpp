/*
 * Tests that MenuEventQueue defers each posted id to the default GLib main context and delivers
 * ids in post order. Events are dropped once the queue is closed or destroyed, including when the
 * handler destroys the queue during delivery.
 */
#include "appshell/gtk/tray/menu_event_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using albumeer::appshell::gtk_tray::MenuEventQueue;

void drain() {
  // Runs ready sources without blocking until none is left, so every event posted so far is
  // delivered.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MenuEventQueue, DeliversFromTheMainLoopInOrder) {
  std::vector<std::string> seen;
  MenuEventQueue queue([&](std::string_view id) { seen.emplace_back(id); });
  queue.post("gallery");
  queue.post("quit");
  EXPECT_TRUE(seen.empty()) << "delivered inside post";
  drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"gallery", "quit"}));
}

TEST(MenuEventQueue, CloseDropsPendingAndLaterEvents) {
  std::vector<std::string> seen;
  auto queue =
      std::make_unique<MenuEventQueue>([&](std::string_view id) { seen.emplace_back(id); });
  queue->post("gallery");
  queue->close();
  queue->post("quit");
  drain();
  EXPECT_TRUE(seen.empty());

  // Destroying the queue with an event pending must not deliver it later.
  queue = std::make_unique<MenuEventQueue>([&](std::string_view id) { seen.emplace_back(id); });
  queue->post("gallery");
  queue.reset();
  drain();
  EXPECT_TRUE(seen.empty());
}

TEST(MenuEventQueue, HandlerMayDestroyTheQueue) {
  std::vector<std::string> seen;
  std::unique_ptr<MenuEventQueue> queue;
  queue = std::make_unique<MenuEventQueue>([&](std::string_view id) {
    seen.emplace_back(id);
    // Destroying the queue inside its own handler must also stop the still-pending "gallery"
    // event.
    queue.reset();
  });
  queue->post("quit");
  queue->post("gallery");
  drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"quit"}));
}

}  // namespace
