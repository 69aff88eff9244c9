/*
 * Reads the `url` argument, opens the gallery at it and replies exactly once on each path: the
 * argument's error, the window error, or "null".
 */
#include "shell/open_gallery.h"

#include "appshell/command_args.h"
#include "shell/gallery_window.h"

namespace albumeer::shell {

void open_gallery(appshell::CommandCall& call) {
  // Keeps its own share of the application for open_gallery_window.
  auto app = call.app;
  auto url = appshell::read_command_arg(call, "open_gallery", "url");
  if (!url) {
    appshell::reply_to_page(call, appshell::CommandReply::error(url.error()));
    return;
  }
  auto opened = open_gallery_window(app, *url);
  appshell::reply_to_page(call, opened ? appshell::CommandReply::success("null")
                                       : appshell::CommandReply::error(opened.error()));
}

}  // namespace albumeer::shell
