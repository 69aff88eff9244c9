/*
 * Describes one application window and its web view as a plain struct, together with the small
 * value types its fields use. Each field is either a concrete value with a default or an optional
 * that, when empty, leaves the platform's own default in place. The main window's label, page,
 * title and size are kept as constants here. make_main_window_spec in window_spec.cpp combines
 * them with explicit values for every plain field and leaves the optionals unset.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace albumeer::context {

// The main window's label is "main", the same text as MAIN_WINDOW_GRANT_PATTERN in
// permission_table.h, so the built-in grants name this window.
inline constexpr char MAIN_WINDOW_LABEL[] = "main";
inline constexpr char MAIN_WINDOW_URL[] = "index.html";
inline constexpr char MAIN_WINDOW_TITLE[] = "Albumeer";
// The logical size of the main window replaces the struct's 800 by 600 defaults.
inline constexpr double MAIN_WINDOW_WIDTH = 420.0;
inline constexpr double MAIN_WINDOW_HEIGHT = 360.0;

// A page address: a path relative to the program's local origin, or an absolute URL.
struct WindowUrl {
  // An app_path value is a relative path such as MAIN_WINDOW_URL, while an external value is an
  // absolute URL.
  enum class Kind { app_path, external };
  Kind kind = Kind::app_path;
  std::string value;
};

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// On/off, or a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct Color {
  // All four channels, alpha included, default to zero.
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

enum class BackgroundThrottling { disabled, suspend, throttle };
enum class ScrollBarStyle { default_style, fluent_overlay };

// One window and its web view, keys in their fixed order. Optional settings that are absent
// leave the platform's default.
struct WindowSpec {
  std::string label;
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  // When set, this holds either a plain on/off switch or an OverflowMargin.
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  // Windows are visible by default, but make_main_window_spec turns this off so the main window
  // starts hidden.
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  bool no_redirection_bitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // When empty, the platform's default is used rather than forcing developer tools on or off.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;
};

// MAIN_WINDOW_SPEC: the launcher page's window, created hidden at start.
WindowSpec make_main_window_spec();

}  // namespace albumeer::context
