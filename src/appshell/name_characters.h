#pragma once
// The generated tables of name_characters.cpp (tools/unicode/name_tables.mjs): sorted,
// disjoint ranges of code points, both ends included.
namespace albumeer::appshell::name_characters {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// General category Cf.
extern const CodeRange FORMAT[21];
// The White_Space property.
extern const CodeRange WHITE_SPACE[10];

}  // namespace albumeer::appshell::name_characters
