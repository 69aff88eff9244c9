/*
 * Checks read_script, which turns a batch-style script into steps or returns "line N: reason" for
 * anything outside the narrow form it accepts. There are two kinds of step: Wait with seconds, and
 * Start with a program and arguments. The tests cover the hand-over template, accepted variations
 * and many refusals.
 */
#include "script_host/script_reader.h"

#include <gtest/gtest.h>

namespace albumeer::script_host {
namespace {

const std::string TEMPLATE =
    "@echo off\r\ntimeout /t 2 /nobreak >nul\r\nstart \"\" \"/home/u/setup.exe\" /S\r\n";

TEST(ReadScript, TheHandOverScript) {
  const auto steps = read_script(TEMPLATE);
  ASSERT_TRUE(steps.has_value()) << steps.error();
  // echo off yields no step, and start drops its title, keeping only the program and arguments.
  EXPECT_EQ(*steps, (std::vector<Step>{Wait{2}, Start{"/home/u/setup.exe", {"/S"}}}));
}

TEST(ReadScript, LinesAsTheInterpreterReadsThem) {
  struct Case {
    std::string script;
    std::vector<Step> steps;
  };
  // Other points the cases show: a non-empty title is dropped too, and "" stays as an empty
  // argument. A backslash in an unquoted word is kept, and an unquoted program is accepted when it
  // does not start with /. 99999 is the largest wait, and an empty script gives no steps.
  const Case cases[] = {
      // Command words in any case, runs of blanks, LF line ends, a last line without its end,
      // blank lines.
      {"ECHO Off\n\t timeout  /T 0 /NoBreak > NUL\n\r\n  @Start \"\"  \"/a/b\"",
       {Wait{0}, Start{"/a/b", {}}}},
      // Inside quotation marks the interpreter's special characters are plain text.
      {"start \"\" \"/home/user name/&|<>^()!,;= x/setup.exe\" /S\r\n",
       {Start{"/home/user name/&|<>^()!,;= x/setup.exe", {"/S"}}}},
      {"start \"Title\" \"/a/\xC3\xBC\xE6\x96\x87.exe\" /S \"two words\" \"\" x\\y\r\n",
       {Start{"/a/\xC3\xBC\xE6\x96\x87.exe", {"/S", "two words", "", "x\\y"}}}},
      {"start \"\" relative/setup /S\r\n", {Start{"relative/setup", {"/S"}}}},
      {"timeout /t 99999 /nobreak >nul\r\n", {Wait{99999}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto steps = read_script(c.script);
    ASSERT_TRUE(steps.has_value()) << c.script << ": " << steps.error();
    EXPECT_EQ(*steps, c.steps) << c.script;
  }
}

TEST(ReadScript, RefusesWhatItCannotReadUnambiguously) {
  struct Case {
    std::string script;
    std::string error;
  };
  // Errors name the line, counted from 1. '%' is refused even inside quotation marks, and a quoted
  // number of seconds counts as out of range. The first quoted word after start is always the
  // title, so in start "/a/b" /S the program would be an unquoted /S, which is refused. The NUL
  // case passes length 21 so the string keeps the bytes after its NUL.
  const Case cases[] = {
      {"@echo off\r\ndel /q x\r\n", "line 2: unknown command"},
      {"echo on\r\n", "line 1: only `echo off` is supported"},
      {"echo off >x\r\n", "line 1: only `echo off` is supported"},
      {"\"echo\" off\r\n", "line 1: unknown command"},
      {"rem x\r\n", "line 1: unknown command"},
      {"timeout /t 2\r\n", "line 1: only `timeout /t N /nobreak >nul` is supported"},
      {"timeout /t 2 /nobreak\r\n", "line 1: only `timeout /t N /nobreak >nul` is supported"},
      {"timeout /t 2 /nobreak >x\r\n", "line 1: only `timeout /t N /nobreak >nul` is supported"},
      {"timeout /t 2 /nobreak >>nul\r\n", "line 1: appending redirection"},
      {"timeout /t 2 /nobreak 2>nul\r\n", "line 1: redirection inside a word"},
      {"timeout /t -1 /nobreak >nul\r\n", "line 1: timeout needs 0 to 99999 seconds"},
      {"timeout /t 100000 /nobreak >nul\r\n", "line 1: timeout needs 0 to 99999 seconds"},
      {"timeout /t \"2\" /nobreak >nul\r\n", "line 1: timeout needs 0 to 99999 seconds"},
      {"start \"\" \"/a/%PATH%/b\" /S\r\n", "line 1: '%' (variable expansion)"},
      {"start \"\" \"/a/b /S\r\n", "line 1: unclosed quotation mark"},
      {"start \"\" \"/a/\"b /S\r\n", "line 1: a quotation mark inside a word"},
      {"start \"\" /a/\"b\" /S\r\n", "line 1: a quotation mark inside a word"},
      {"start \"\" \"/a/b\" /S & x\r\n", "line 1: character '&' outside quotation marks"},
      {"start \"\" \"/a/b\" /S^\r\n", "line 1: character '^' outside quotation marks"},
      {"start \"\" \"/a/b\" /S >out\r\n", "line 1: redirection of start"},
      {"start \"/a/b\" /S\r\n",
       "line 1: start needs a program, in quotation marks when it starts with /"},
      {"start \"\" /wait \"/a/b\"\r\n",
       "line 1: start needs a program, in quotation marks when it starts with /"},
      {"start /a/b /S\r\n", "line 1: start needs a quoted title"},
      {"start \"\" \"\"\r\n",
       "line 1: start needs a program, in quotation marks when it starts with /"},
      {"start \"\" \"/a/b\" \"x\\\"\r\n", "line 1: a backslash before a closing quotation mark"},
      {"start \"\" \"/a/b\" a,b\r\n", "line 1: character ',' outside quotation marks"},
      {"start \"\" \"/a/b\r\" /S\r\n", "line 1: carriage return inside a line"},
      {std::string("start \"\" \"/a/b\0\" /S\r\n", 21), "line 1: NUL byte"},
      {">nul\r\n", "line 1: redirection without a command"},
  };
  for (const auto& c : cases) {
    const auto steps = read_script(c.script);
    // The assertion stops at an accepted script, since error() is readable only on a failed
    // result.
    ASSERT_FALSE(steps.has_value()) << c.script;
    EXPECT_EQ(steps.error(), c.error) << c.script;
  }
}

}  // namespace
}  // namespace albumeer::script_host
