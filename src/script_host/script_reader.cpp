#include "script_host/script_reader.h"

#include <charconv>
#include <optional>

namespace albumeer::script_host {
namespace {

using Refusal = std::unexpected<std::string>;

struct Word {
  std::string text;
  bool quoted = false;
};

struct Line {
  std::vector<Word> words;
  std::vector<std::string> redirections;  // targets of `>`
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Characters the interpreter gives a meaning of its own outside quotation marks (`>` is
// handled on its own; `,;=` and vertical tab and form feed separate words like a blank).
bool is_special(char c) {
  switch (c) {
    case '&':
    case '|':
    case '<':
    case '^':
    case '(':
    case ')':
    case ',':
    case ';':
    case '=':
    case '\v':
    case '\f':
      return true;
    default:
      return false;
  }
}

bool same_word(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  return true;
}

bool is_keyword(const Word& word, std::string_view keyword) {
  return !word.quoted && same_word(word.text, keyword);
}

// Splits one line (without its line end and leading `@`) into words: blanks separate words
// outside quotation marks, a quoted word runs to the next quotation mark and is taken as it
// stands. A word that is partly quoted is refused: the interpreter and the started program
// would not agree on where it ends.
std::expected<Line, std::string> split_words(std::string_view text) {
  Line line;
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < text.size() && is_blank(text[i])) ++i;
  };
  const auto word_ends_here = [&] { return i == text.size() || is_blank(text[i]); };
  while (true) {
    skip_blanks();
    if (i == text.size()) return line;
    const char c = text[i];
    if (c == '"') {
      const auto close = text.find('"', i + 1);
      if (close == std::string_view::npos) return Refusal("unclosed quotation mark");
      line.words.push_back({std::string(text.substr(i + 1, close - i - 1)), true});
      i = close + 1;
      if (!word_ends_here()) return Refusal("a quotation mark inside a word");
      continue;
    }
    if (c == '>') {
      ++i;
      if (i < text.size() && text[i] == '>') return Refusal("appending redirection");
      skip_blanks();
      const auto start = i;
      while (i < text.size() && !is_blank(text[i]) && text[i] != '"' && text[i] != '>' &&
             !is_special(text[i])) {
        ++i;
      }
      if (i == start || !word_ends_here()) return Refusal("redirection without a plain target");
      line.redirections.emplace_back(text.substr(start, i - start));
      continue;
    }
    const auto start = i;
    while (i < text.size() && !is_blank(text[i])) {
      if (text[i] == '"') return Refusal("a quotation mark inside a word");
      if (text[i] == '>') return Refusal("redirection inside a word");
      if (is_special(text[i])) {
        return Refusal(std::string("character '") + text[i] + "' outside quotation marks");
      }
      ++i;
    }
    line.words.push_back({std::string(text.substr(start, i - start)), false});
  }
}

std::optional<int> seconds_of(const Word& word) {
  if (word.quoted || word.text.empty() || word.text.size() > 5) return std::nullopt;
  int value = 0;
  const auto* end = word.text.data() + word.text.size();
  const auto [ptr, error] = std::from_chars(word.text.data(), end, value);
  if (error != std::errc() || ptr != end || word.text[0] == '-' || word.text[0] == '+') {
    return std::nullopt;
  }
  return value;
}

// One step for the line, none for `echo off`.
std::expected<std::optional<Step>, std::string> read_line(const Line& line) {
  const auto& words = line.words;
  const auto& command = words.front();
  const bool to_nul = line.redirections.size() == 1 && same_word(line.redirections[0], "nul");
  if (is_keyword(command, "echo")) {
    if (words.size() != 2 || !is_keyword(words[1], "off") || !line.redirections.empty()) {
      return Refusal("only `echo off` is supported");
    }
    return std::optional<Step>();
  }
  if (is_keyword(command, "timeout")) {
    if (words.size() != 4 || !is_keyword(words[1], "/t") || !is_keyword(words[3], "/nobreak") ||
        !to_nul) {
      return Refusal("only `timeout /t N /nobreak >nul` is supported");
    }
    const auto seconds = seconds_of(words[2]);
    if (!seconds) return Refusal("timeout needs 0 to 99999 seconds");
    return std::optional<Step>(Wait{*seconds});
  }
  if (is_keyword(command, "start")) {
    if (!line.redirections.empty()) return Refusal("redirection of start");
    // The first quoted word is the window title; an unquoted word starting with "/" would be
    // an option of start.
    if (words.size() < 3 || !words[1].quoted) return Refusal("start needs a quoted title");
    const auto& program = words[2];
    if (program.text.empty() || (!program.quoted && program.text.front() == '/')) {
      return Refusal("start needs a program, in quotation marks when it starts with /");
    }
    Start start{program.text, {}};
    for (std::size_t k = 3; k < words.size(); ++k) {
      // The started program would read a backslash before the closing quotation mark as an
      // escaped quotation mark.
      if (words[k].quoted && words[k].text.ends_with('\\')) {
        return Refusal("a backslash before a closing quotation mark");
      }
      start.args.push_back(words[k].text);
    }
    return std::optional<Step>(std::move(start));
  }
  return Refusal("unknown command");
}

}  // namespace

std::expected<std::vector<Step>, std::string> read_script(std::string_view text) {
  std::vector<Step> steps;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto refuse = [number](std::string_view why) {
      return Refusal("line " + std::to_string(number) + ": " + std::string(why));
    };
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return refuse("carriage return inside a line");
    if (line.find('\0') != std::string_view::npos) return refuse("NUL byte");
    if (line.find('%') != std::string_view::npos) return refuse("'%' (variable expansion)");
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (line.starts_with('@')) line.remove_prefix(1);
    auto words = split_words(line);
    if (!words) return refuse(words.error());
    if (words->words.empty()) {
      if (!words->redirections.empty()) return refuse("redirection without a command");
      continue;
    }
    auto step = read_line(*words);
    if (!step) return refuse(step.error());
    if (*step) steps.push_back(std::move(**step));
  }
  return steps;
}

}  // namespace albumeer::script_host
