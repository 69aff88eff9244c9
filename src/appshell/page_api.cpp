/*
 * Builds the two user scripts that carry a page's command calls to the program, and decodes the
 * arguments that arrive. The page-world script keeps each call's resolve and reject under a
 * numbered id and dispatches the call as a DOM event; the bridge script checks its shape and
 * bounds, posts it with the invoke key, and settles it through an answer event. parse_page_args
 * and parse_page_bytes turn the posted args or bytes into CommandArgs, and page_rejection_json
 * wraps an error for the reply.
 */
#include "appshell/page_api.h"

#include <array>

namespace albumeer::appshell {
namespace {

std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true);
}

// The DOM events between the page's world and the API's: a call goes out as
// `[id, cmd, "args"|"bytes"|"none"]` and a line break, then the arguments' text (JSON, or the
// bytes in base64); its outcome comes back as `[id, "ok", json]`, `[id, "err", text]` or
// `[id, "none"]` (released unanswered: the call stays pending).
constexpr char CALL_EVENT[] = "albumeer-call";
constexpr char ANSWER_EVENT[] = "albumeer-answer";

}  // namespace

// The labels enter only as js_string literals. args defaults to {}, so a call without arguments
// sends "{}"; typed arrays and ArrayBuffers go as base64, and kind is none only when
// JSON.stringify yields undefined, as for a function. An Error reaching the catch is rethrown as
// its message text.
std::string page_api_script(std::string_view window_label, std::string_view webview_label) {
  return R"JS((() => {
  // Taken now, before the page's own scripts could replace them.
  const target = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const CallEvent = CustomEvent;
  const Box = Promise;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const fromCodes = String.fromCharCode;
  const encode = btoa;
  const waiting = Object.create(null);
  let next = 0;
  const base64Of = (bytes) => {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += fromCodes.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return encode(text);
  };
  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) {
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    }
    return null;
  };
  const textOf = (error) => (error instanceof Error ? error.message : error);
  target.addEventListener()JS" +
         js_string(ANSWER_EVENT) + R"JS(, (event) => {
    let answer;
    try { answer = parse(event.detail); } catch (error) { return; }
    const call = answer && waiting[answer[0]];
    if (!call) return;
    delete waiting[answer[0]];
    if (answer[1] === "err") {
      call.reject(answer[2]);
    } else if (answer[1] === "ok") {
      // A result that is no JSON is no answer: the call stays pending.
      try { call.resolve(parse(answer[2])); } catch (error) { /* pending */ }
    }
  });
  const invoke = (cmd, args = {}) => new Box((resolve, reject) => {
    const raw = bytesOf(args);
    let kind = "bytes";
    let payload = "";
    if (raw) {
      payload = base64Of(raw);
    } else {
      payload = args === undefined ? undefined : stringify(args);
      kind = payload === undefined ? "none" : "args";
    }
    const id = ++next;
    waiting[id] = { resolve, reject };
    dispatch.call(target, new CallEvent()JS" +
         js_string(CALL_EVENT) + R"JS(, {
      detail: stringify([id, toText(cmd), kind]) + "\n" + (payload === undefined ? "" : payload),
    }));
  }).catch((error) => { throw textOf(error); });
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

// pending drops on every outcome, a throwing postMessage included; with 64 calls unsettled, the
// next is answered with the too-many error and never posted. A string reply succeeds, an object
// whose rejection member is a string fails with that text, and anything else answers none.
std::string page_bridge_script(std::string_view invoke_key) {
  return R"JS((() => {
  const handler = window.webkit.messageHandlers[)JS" +
         js_string(PAGE_MESSAGE_HANDLER) + R"JS(];
  const post = handler.postMessage.bind(handler);
  const key = )JS" +
         js_string(invoke_key) + R"JS(;
  const MAX_ARGS = )JS" +
         std::to_string(MAX_PAGE_ARGS_CHARS) + R"JS(;
  const MAX_CALLS = )JS" +
         std::to_string(MAX_PENDING_PAGE_CALLS) + R"JS(;
  const rejection = )JS" +
         js_string(PAGE_REJECTION_KEY) + R"JS(;
  let pending = 0;
  const answer = (id, outcome) => {
    document.dispatchEvent(new CustomEvent()JS" +
         js_string(ANSWER_EVENT) + R"JS(, { detail: JSON.stringify([id, ...outcome]) }));
  };
  const textOf = (error) => (error instanceof Error ? error.message : String(error));
  // Whatever the page dispatches reaches this too: only text of the right shape is posted.
  document.addEventListener()JS" +
         js_string(CALL_EVENT) + R"JS(, (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const cut = detail.indexOf("\n");
    let head;
    try { head = JSON.parse(detail.slice(0, cut)); } catch (error) { return; }
    if (cut < 0 || !Array.isArray(head) || head.length !== 3 ||
        typeof head[0] !== "number" || typeof head[1] !== "string") {
      return;
    }
    const [id, cmd, kind] = head;
    const payload = detail.slice(cut + 1);
    if (!["args", "bytes", "none"].includes(kind)) return;
    if (payload.length > MAX_ARGS) {
      answer(id, ["err", )JS" +
         js_string(PAGE_ARGS_TOO_LARGE) + R"JS(]);
      return;
    }
    if (pending >= MAX_CALLS) {
      answer(id, ["err", )JS" +
         js_string(PAGE_CALLS_TOO_MANY) + R"JS(]);
      return;
    }
    const message = { cmd, key };
    if (kind !== "none") message[kind] = payload;
    ++pending;
    let reply;
    try {
      reply = post(message);
    } catch (error) {
      --pending;
      answer(id, ["err", textOf(error)]);
      return;
    }
    reply.then((value) => {
      --pending;
      if (typeof value === "string") {
        answer(id, ["ok", value]);
      } else if (value !== null && typeof value === "object" &&
                 typeof value[rejection] === "string") {
        answer(id, ["err", value[rejection]]);
      } else {
        answer(id, ["none"]);
      }
    }, (error) => {
      --pending;
      answer(id, ["err", textOf(error)]);
    });
  });
})();
)JS";
}

// The replace handler turns invalid UTF-8 into U+FFFD instead of throwing, e.g. "bad" gives
// {"__albumeerRejection":"bad"}.
std::string page_rejection_json(std::string_view text) {
  const nlohmann::json value = {{PAGE_REJECTION_KEY, std::string(text)}};
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A message without args gets an empty object; a parse failure returns a discarded value instead
// of throwing, which becomes the error.
std::expected<CommandArgs, std::string> parse_page_args(std::optional<std::string_view> args_json) {
  if (!args_json) return nlohmann::json::object();
  auto args = nlohmann::json::parse(*args_json, nullptr, false);
  if (args.is_discarded()) return std::unexpected("arguments are not JSON");
  return args;
}

std::expected<CommandArgs, std::string> parse_page_bytes(std::string_view base64) {
  // Made at compile time: each alphabet character maps to its 6-bit value and every other byte,
  // '=' too, to -1.
  static constexpr auto VALUES = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
      values[std::uint8_t(ALPHABET[i])] = std::int8_t(i);
    }
    return values;
  }();
  const auto refused = std::unexpected("bytes are not base64");
  // Only padded base64 passes; an empty string decodes to no bytes.
  if (base64.size() % 4 != 0) return refused;
  std::size_t padding = 0;
  // At most two trailing '=' count as padding; any other '=' is refused in the loop, e.g. "Q==="
  // at its second character.
  while (padding < 2 && padding < base64.size() && base64[base64.size() - 1 - padding] == '=') {
    ++padding;
  }
  RawBytes raw;
  raw.reserve(base64.size() / 4 * 3);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < base64.size() - padding; ++i) {
    const int value = VALUES[std::uint8_t(base64[i])];
    if (value < 0) return refused;
    bits = (bits << 6) | std::uint32_t(value);
    // After every fourth character the 24 collected bits become three bytes, high byte first.
    if (i % 4 == 3) {
      raw.push_back(std::uint8_t(bits >> 16));
      raw.push_back(std::uint8_t(bits >> 8));
      raw.push_back(std::uint8_t(bits));
      bits = 0;
    }
  }
  // The last group: 2 or 3 characters give 1 or 2 bytes, and their unused bits are zero.
  if (padding == 2) {
    // E.g. "QQ==": Q is 16, bits = 16 << 6 | 16 = 1040 with its low four bits zero, and 1040 >> 4
    // = 65 is the byte; "QR==" leaves a 1 there and is refused.
    if (bits & 0xF) return refused;
    raw.push_back(std::uint8_t(bits >> 4));
  } else if (padding == 1) {
    // E.g. "QUI=": bits = 16 << 12 | 20 << 6 | 8 = 66824, low two bits zero; 66824 >> 10 = 65 and
    // 66824 >> 2 = 16706, whose low byte is 66.
    if (bits & 0x3) return refused;
    raw.push_back(std::uint8_t(bits >> 10));
    raw.push_back(std::uint8_t(bits >> 2));
  }
  return raw;
}

}  // namespace albumeer::appshell
