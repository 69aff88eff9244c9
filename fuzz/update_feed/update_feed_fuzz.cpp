// Runs arbitrary bytes through the feed evaluation as check_update does: the strict JSON reading,
// the offer rules against the running version and the gallery address, and the reply text. Any
// reply must be JSON: null, or an offer whose fields keep the rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "semver/semantic_version.h"
#include "updater/evaluate_update_feed.h"
#include "updater/feed_json.h"
#include "updater/update_info.h"
#include "url/parsed_url.h"

namespace {

using albumeer::semver::SemanticVersion;
using albumeer::url::ParsedUrl;

// Prints the reason with the input and the reply, each bounded by its view's length since neither
// view need end in a zero byte, then aborts so the fuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view input, std::string_view reply = {}) {
  std::fprintf(stderr, "%s\ninput: %.*s\nreply: %.*s\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(reply.size()), reply.data());
  std::abort();
}

// Parsed once on the first call and shared by the evaluation and the reply check; the dereference
// assumes this fixed text parses.
const SemanticVersion& running() {
  static const SemanticVersion version = *SemanticVersion::parse("0.3.4-beta.5");
  return version;
}

const ParsedUrl& server() {
  static const ParsedUrl url = *ParsedUrl::parse("https://gallery.lumaret.example/albums/");
  return url;
}

// The third argument turns exceptions off, so a reply that is not JSON comes back as a discarded
// value rather than throwing.
void check_reply(std::string_view input, const std::string& reply) {
  const auto json = nlohmann::json::parse(reply, nullptr, false);
  if (json.is_discarded()) fail("reply is not JSON", input, reply);
  // Null stands for no offer and needs no further check; anything else must be an object of
  // exactly these four string members, so a fifth member fails.
  if (json.is_null()) return;
  if (!json.is_object() || json.size() != 4) fail("reply is no four-member object", input, reply);
  for (const char* member : {"version", "notes", "url", "sha256"}) {
    if (!json.contains(member) || !json[member].is_string()) fail("member missing", input, reply);
  }
  const auto version = SemanticVersion::parse(json["version"].get<std::string>());
  // Strictly greater: an offer equal to the running version fails, as does a version text that
  // does not parse.
  if (!version || !(*version > running())) fail("offered version is not newer", input, reply);
  const auto url = ParsedUrl::parse(json["url"].get<std::string>());
  if (!url || url->scheme() != "https") fail("offered url is not https", input, reply);
  const auto sha = json["sha256"].get<std::string>();
  // Only the length and the absence of upper-case letters are checked here, so "ABC…" fails while
  // any other character passes.
  if (sha.size() != albumeer::updater::SHA256_HEX_LENGTH) fail("digest length", input, reply);
  for (char c : sha) {
    if (c >= 'A' && c <= 'Z') fail("digest not lower-cased", input, reply);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Bytes the strict reader refuses never reach evaluation; returning 0 treats them as an ordinary
  // run.
  const auto document = albumeer::updater::parse_feed_json(input);
  if (!document) return 0;
  auto info = albumeer::updater::evaluate_update_feed(*document, server(), running());
  const auto reply = albumeer::updater::serialize_update_check_result(std::move(info));
  // A reply that fails to serialize is not checked.
  if (!reply) return 0;
  check_reply(input, *reply);
  return 0;
}
