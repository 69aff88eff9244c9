/*
 * Extracts an update offer from a parsed feed document. Each member counts only when it is a
 * string, and the first one that is missing or unacceptable ends the evaluation with no offer.
 */
#include "updater/evaluate_update_feed.h"

namespace albumeer::updater {
namespace {

// A feed that is not an object, or a member of another type, is treated exactly like an absent
// member.
const std::string* string_member(const nlohmann::json& feed, const char* name) {
  if (!feed.is_object()) return nullptr;
  const auto it = feed.find(name);
  if (it == feed.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<UpdateInfo> evaluate_update_feed(const nlohmann::json& feed,
                                               const url::ParsedUrl& server_url,
                                               const semver::SemanticVersion& running) {
  const std::string* version_text = string_member(feed, "version");
  if (version_text == nullptr) return std::nullopt;
  auto version = semver::SemanticVersion::parse(*version_text);
  // A version text that does not parse, equals the running version or is older gives no offer.
  if (!version || !(*version > running)) return std::nullopt;

  const std::string* url_text = string_member(feed, "url");
  if (url_text == nullptr || url_text->empty()) return std::nullopt;
  // A relative reference such as "setup.exe" takes its scheme from the server address, which
  // check_update has already required to be https.
  auto resolved = url::ParsedUrl::parse(*url_text, server_url);
  if (!resolved || resolved->scheme() != "https") return std::nullopt;

  const std::string* sha256 = string_member(feed, "sha256");
  // Only the length is checked here; the accepted text is lower-cased below.
  if (sha256 == nullptr || sha256->size() != SHA256_HEX_LENGTH) return std::nullopt;

  UpdateInfo info;
  info.version = version->to_string();
  if (const std::string* notes = string_member(feed, "notes")) info.notes = *notes;
  info.url = resolved->href();
  info.sha256 = ascii_lower(*sha256);
  return info;
}

}  // namespace albumeer::updater
