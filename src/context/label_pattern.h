#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace albumeer::context {

// A window or web-view label pattern in glob syntax ("*", "?", "[abc]", "[!a-z]", "\" escapes
// the next character). Compiled once; matches the whole label, case-sensitively.
class LabelPattern {
 public:
  static std::expected<LabelPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const LabelPattern& a, const LabelPattern& b) {
    return a.text_ == b.text_;
  }

 private:
  struct Token {
    enum class Kind { literal, any_char, any_run, char_class };
    Kind kind = Kind::literal;
    char ch = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;
  };

  LabelPattern() = default;
  bool match_from(std::size_t token, std::string_view label) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace albumeer::context
