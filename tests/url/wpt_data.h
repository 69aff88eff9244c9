#pragma once

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

namespace albumeer::url::testing {

// The data's own folder unless the named variable points elsewhere.
inline std::string data_file(const char* env_name, const std::string& file_name) {
  if (const char* path = std::getenv(env_name); path != nullptr && *path != '\0') return path;
  const char* source = std::getenv("ALBUMEER_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/url/data/" + file_name;
}

inline bool is_hex4(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return false;
  for (size_t i = at; i < at + 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// JSON as JavaScript writes it: a \u escape of an unpaired surrogate becomes U+FFFD, which is
// what the web platform's string conversion makes of it. Paired escapes are left alone.
inline std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto unit_at = [&](size_t at) -> long {
    if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == 'u' && is_hex4(text, at + 2)) {
      return std::stol(text.substr(at + 2, 4), nullptr, 16);
    }
    return -1;
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const long unit = unit_at(i);
    if (unit < 0) {  // another escape: copy it whole so "\\u..." is not read as one
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long next = unit_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

inline nlohmann::json read_data(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// A missing or null "base" is no base.
inline const nlohmann::json* base_of(const nlohmann::json& entry) {
  const auto found = entry.find("base");
  if (found == entry.end() || found->is_null()) return nullptr;
  return &*found;
}

}  // namespace albumeer::url::testing
