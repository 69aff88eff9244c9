#pragma once

#include <optional>
#include <string>
#include <vector>

namespace albumeer::context {

struct AppConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version_text;
  std::string identifier;
};

}  // namespace albumeer::context
