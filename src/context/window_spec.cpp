/*
 * Builds the main window's settings by assigning each plain field of a WindowSpec in turn. The
 * label, page path, title and size come from the constants in window_spec.h, and the remaining
 * fields get literal values. Every optional field is left empty, so the platform's default applies
 * to each of them.
 */
#include "context/window_spec.h"

namespace albumeer::context {

WindowSpec make_main_window_spec() {
  WindowSpec spec;
  spec.label = MAIN_WINDOW_LABEL;
  // The page is an app_path, so "index.html" is resolved against the program's local origin rather
  // than used as an absolute URL.
  spec.url = WindowUrl{WindowUrl::Kind::app_path, MAIN_WINDOW_URL};
  spec.title = MAIN_WINDOW_TITLE;
  spec.create = true;
  spec.user_agent = std::nullopt;
  spec.drag_drop_enabled = true;
  spec.center = true;
  spec.width = MAIN_WINDOW_WIDTH;
  spec.height = MAIN_WINDOW_HEIGHT;
  spec.resizable = false;
  spec.maximizable = false;
  spec.minimizable = true;
  spec.closable = true;
  spec.fullscreen = false;
  spec.focus = true;
  spec.focusable = true;
  spec.transparent = false;
  spec.maximized = false;
  // This overrides the struct default of true, so the window is created hidden.
  spec.visible = false;
  spec.decorations = true;
  spec.always_on_bottom = false;
  spec.always_on_top = false;
  spec.visible_on_all_workspaces = false;
  spec.content_protected = false;
  spec.skip_taskbar = false;
  spec.no_redirection_bitmap = false;
  spec.title_bar_style = TitleBarStyle::visible;
  spec.hidden_title = false;
  spec.accept_first_mouse = false;
  spec.shadow = true;
  spec.incognito = false;
  spec.zoom_hotkeys_enabled = false;
  spec.browser_extensions_enabled = false;
  spec.use_https_scheme = false;
  spec.javascript_disabled = false;
  spec.allow_link_preview = true;
  spec.disable_input_accessory_view = false;
  spec.scroll_bar_style = ScrollBarStyle::default_style;
  spec.limit_navigations_to_app_bound_domains = false;
  spec.general_autofill_enabled = true;
  return spec;
}

}  // namespace albumeer::context
