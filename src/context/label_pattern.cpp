/*
 * Compiles a glob once into a flat token list, then matches labels by walking the tokens along the
 * label and recursing only at "*". compile turns a dangling "\", a reversed range or an unclosed
 * class into an error that names the whole pattern. A match needs every token used and the label
 * fully consumed.
 */
#include "context/label_pattern.h"

namespace albumeer::context {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view pattern) {
  LabelPattern out;
  out.text_ = std::string(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Tokens default to literal. An escape sets only `ch`, so "\*" matches a literal "*".
    Token token;
    if (c == '*') {
      token.kind = Token::Kind::any_run;
    } else if (c == '?') {
      token.kind = Token::Kind::any_char;
    } else if (c == '\\') {
      if (i + 1 == pattern.size()) {
        return std::unexpected("invalid label pattern \"" + out.text_ + "\": dangling escape");
      }
      token.ch = pattern[++i];
    } else if (c == '[') {
      token.kind = Token::Kind::char_class;
      std::size_t j = i + 1;
      // A "!" or "^" directly after "[" negates the class.
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        token.negated = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < pattern.size()) {
        char lo = pattern[j];
        // A "]" in first place is a member, not the end, so "[]a]" holds "]" and "a".
        if (lo == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (lo == '\\' && j + 1 < pattern.size()) lo = pattern[++j];
        char hi = lo;
        // A "-" forms a range only when something other than "]" follows it, so "[a-]" holds "a"
        // and "-".
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          hi = pattern[j + 2];
          // An escaped upper bound: "[a-\]]" is the range a–]. The extra ++j keeps j on the last
          // character read.
          if (hi == '\\' && j + 3 < pattern.size()) hi = pattern[++j + 2];
          j += 2;
          // A reversed range such as "[z-a]" is an error rather than an empty class.
          if (hi < lo) {
            return std::unexpected("invalid label pattern \"" + out.text_ + "\": bad range");
          }
        }
        token.ranges.emplace_back(lo, hi);
        ++j;
      }
      if (!closed) {
        return std::unexpected("invalid label pattern \"" + out.text_ +
                               "\": unclosed character class");
      }
      // Leaves i on the closing "]"; the loop's ++i then steps past it.
      i = j;
    } else {
      token.ch = c;
    }
    out.tokens_.push_back(std::move(token));
  }
  return out;
}

bool LabelPattern::matches(std::string_view label) const { return match_from(0, label); }

bool LabelPattern::match_from(std::size_t t, std::string_view label) const {
  for (; t < tokens_.size(); ++t) {
    const Token& token = tokens_[t];
    if (token.kind == Token::Kind::any_run) {
      // Tries "*" as zero characters first, then one more each time, up to the whole rest of the
      // label. For "a*b" against "axxb", skips 0 to 2 fail and 3 matches.
      for (std::size_t skip = 0; skip <= label.size(); ++skip) {
        if (match_from(t + 1, label.substr(skip))) return true;
      }
      return false;
    }
    if (label.empty()) return false;
    const char c = label.front();
    switch (token.kind) {
      case Token::Kind::literal:
        if (c != token.ch) return false;
        break;
      case Token::Kind::any_char:
        break;
      case Token::Kind::char_class: {
        bool in = false;
        for (auto [lo, hi] : token.ranges) in = in || (c >= lo && c <= hi);
        // Fails when membership equals `negated`: a member of a plain class passes, and a member
        // of a negated class fails.
        if (in == token.negated) return false;
        break;
      }
      // Already handled before the switch; listed so that the switch names every kind.
      case Token::Kind::any_run:
        break;
    }
    label.remove_prefix(1);
  }
  // Leftover characters fail, so "a" does not match "ab".
  return label.empty();
}

}  // namespace albumeer::context
