#include "appshell/page_api.h"

namespace albumeer::appshell {
namespace {

std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true);
}

}  // namespace

std::string page_api_script(std::string_view invoke_key, std::string_view window_label,
                            std::string_view webview_label) {
  return R"JS((() => {
  const handler = window.webkit.messageHandlers[)JS" +
         js_string(PAGE_MESSAGE_HANDLER) + R"JS(];
  // Bound now: a page that later replaces postMessage never sees a message (or the key).
  const post = handler.postMessage.bind(handler);
  const key = )JS" +
         js_string(invoke_key) + R"JS(;
  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return null;
  };
  const textOf = (error) => (error instanceof Error ? error.message : error);
  const rejection = )JS" +
         js_string(PAGE_REJECTION_KEY) + R"JS(;
  const settle = (value) => {
    if (value !== null && typeof value === "object" && typeof value[rejection] === "string") {
      throw value[rejection];
    }
    return value;
  };
  const invoke = (cmd, args = {}) => {
    const raw = bytesOf(args);
    const message = raw ? { cmd: String(cmd), key, bytes: Array.from(raw) }
                        : { cmd: String(cmd), key, args };
    try {
      // `undefined` is WebKit's own answer to a call the program let go unanswered: the
      // call stays pending.
      return post(message).then(
        (value) => (value === undefined ? new Promise(() => {}) : settle(value)),
        (error) => { throw textOf(error); });
    } catch (error) {
      return Promise.reject(textOf(error));
    }
  };
  Object.defineProperty(window, "__ALBUMEER_IPC__", {
    value: Object.freeze({
      invoke,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label: )JS" +
         js_string(window_label) + R"JS( }),
        currentWebview: Object.freeze({ label: )JS" +
         js_string(webview_label) + R"JS( }),
      }),
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
)JS";
}

std::string page_rejection_json(std::string_view text) {
  const nlohmann::json value = {{PAGE_REJECTION_KEY, std::string(text)}};
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<CommandArgs, std::string> parse_page_args(std::optional<std::string_view> args_json) {
  // `undefined` arguments do not survive the trip; they mean no arguments.
  if (!args_json) return nlohmann::json::object();
  auto args = nlohmann::json::parse(*args_json, nullptr, false);
  if (args.is_discarded()) return std::unexpected("arguments are not JSON");
  return args;
}

std::expected<CommandArgs, std::string> parse_page_bytes(std::string_view bytes_json) {
  const auto bytes = nlohmann::json::parse(bytes_json, nullptr, false);
  if (bytes.is_discarded() || !bytes.is_array()) return std::unexpected("bytes are not an array");
  RawBytes raw;
  raw.reserve(bytes.size());
  for (const auto& byte : bytes) {
    if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
      return std::unexpected("bytes are not octets");
    }
    raw.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
  }
  return raw;
}

}  // namespace albumeer::appshell
