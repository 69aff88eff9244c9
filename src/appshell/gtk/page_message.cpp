// A page's posted message read: its head for the access rule, its arguments for the call.
#include "appshell/gtk/page_message.h"

#include <optional>

#include "appshell/page_api.h"

namespace albumeer::appshell::gtk {
namespace {

// A member of the message, or nullptr when it has none.
JSCValue* member(JSCValue* message, const char* name) {
  if (!jsc_value_object_has_property(message, name)) return nullptr;
  return jsc_value_object_get_property(message, name);
}

// As bytes: a command name may hold a NUL, which a C string would cut short.
std::string text_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string result(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return result;
}

// The length of a string value, read from the value itself, not from a copy of its text.
std::optional<double> length_of(JSCValue* string) {
  JSCValue* length = jsc_value_object_get_property(string, "length");
  std::optional<double> result;
  if (length && jsc_value_is_number(length)) result = jsc_value_to_double(length);
  if (length) g_object_unref(length);
  return result;
}

}  // namespace

std::expected<PageMessageHead, std::string> read_message_head(JSCValue* message,
                                                              std::size_t key_length) {
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) {
    return std::unexpected("message is not an object");
  }
  JSCValue* cmd = member(message, "cmd");
  const bool has_command = cmd && jsc_value_is_string(cmd);
  PageMessageHead head;
  if (has_command) head.command = text_of(cmd);
  if (cmd) g_object_unref(cmd);
  if (!has_command) return std::unexpected("message has no command");
  if (JSCValue* key = member(message, "key")) {
    if (jsc_value_is_string(key) && length_of(key) == double(key_length)) {
      head.invoke_key = text_of(key);
    }
    g_object_unref(key);
  }
  return head;
}

std::expected<CommandArgs, std::string> read_message_args(JSCValue* message) {
  if (JSCValue* bytes = member(message, "bytes")) {
    const bool is_text = jsc_value_is_string(bytes);
    const std::string text = is_text ? text_of(bytes) : std::string();
    g_object_unref(bytes);
    if (!is_text) return std::unexpected("bytes are not base64");
    return parse_page_bytes(text);
  }
  JSCValue* args = member(message, "args");
  if (!args) return parse_page_args(std::nullopt);
  const bool is_text = jsc_value_is_string(args);
  const std::string text = is_text ? text_of(args) : std::string();
  g_object_unref(args);
  if (!is_text) return std::unexpected("arguments are not JSON");
  return parse_page_args(text);
}

}  // namespace albumeer::appshell::gtk
