/*
 * Checks choose_content_type. It takes a MIME type from a byte signature at the start of the data
 * when one matches, and otherwise from the name's extension, with text/html for an unknown
 * extension. Each Case pairs bytes and a name with the expected type. The cases trace which
 * signatures outrank the extension, which defer to it, where the extension is taken from, and how
 * far into the bytes the check looks.
 */
#include "context/assets/content_type.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/asset_fixture.h"

namespace albumeer::context {
namespace {

using testing::bytes_of;

struct Case {
  std::string bytes;
  const char* name;
  const char* content_type;
};

TEST(ChooseContentType, SignatureThenExtension) {
  using namespace std::string_literals;
  // The MP4 and WebM cases carry only their container headers, so their type must come from the
  // signature, not from the ".js" name.
  const std::string mp4 = "\x00\x00\x00\x18"s + "ftypisom" + "\x00\x00\x00\x00"s + "isommp41";
  const std::string webm = "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s;
  // The MP3 case has no ID3 tag: the same four-byte frame header repeats after 413 zero bytes, so
  // detection must go by frame headers.
  const std::string mp3 = "\xff\xfb\x90\x00"s + std::string(413, '\0') + "\xff\xfb\x90\x00"s;
  // An HTML tag pattern must be followed by a space or ">": "<abbr>" fails on the "b", "<p" ends
  // too early and a newline after "<html" does not qualify. A vertical tab is not skipped as
  // leading white space. The extension is matched case-sensitively and only its last part counts
  // ("x.tar.bin"). ".png" has no extension entry, so it gets text/html. Empty bytes also fall
  // through to the extension.
  const Case cases[] = {
      // HTML patterns: any ASCII case, leading white space, a blank or ">" after them.
      {"<!doctype html>\n<html>", "x.css", "text/html"},
      {" \t\r\n\f<HtMl lang=en>", "x.js", "text/html"},
      {"<!-- note -->", "x.json", "text/html"},
      {"<a href=x>", "x.txt", "text/html"},
      {"<br>", "x.csv", "text/html"},
      {"<abbr>", "x.css", "text/css"},
      {"<p", "x.css", "text/css"},
      {"<html\n>", "x.css", "text/css"},
      {"\v<p>", "x.css", "text/css"},
      // ".svg" goes by extension alone.
      {"<!doctype html><html>", "logo.svg", "image/svg+xml"},
      {"\x89PNG\r\n\x1a\n....", "logo.svg", "image/svg+xml"},
      // Other signatures.
      {"<?xml version=\"1.0\"?>", "x.txt", "text/xml"},
      {"%PDF-1.7", "x.txt", "application/pdf"},
      {"\x89PNG\r\n\x1a\n....", "x.js", "image/png"},
      {"GIF89a..", "x.js", "image/gif"},
      {"\xff\xd8\xff\xe0", "x.js", "image/jpeg"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "x.js", "image/webp"},
      {"RIFF\x10\x00\x00\x00WAVEfmt "s, "x.js", "audio/wave"},
      {"OggS"s + '\0', "x.js", "application/ogg"},
      {"ID3\x04", "x.js", "audio/mpeg"},
      {mp3, "x.js", "audio/mpeg"},
      {mp4, "x.js", "video/mp4"},
      {webm, "x.js", "video/webm"},
      {"wOF2....", "x.css", "font/woff2"},
      {"\x00\x01\x00\x00"s, "x.css", "font/ttf"},
      {std::string(34, '\0') + "LP", "x.css", "application/vnd.ms-fontobject"},
      {"\x1f\x8b\x08\x00", "x.js", "application/x-gzip"},
      {"PK\x03\x04", "x.js", "application/zip"},
      // A text/plain signature (a byte order mark) defers to the extension.
      {"\xef\xbb\xbf<html>", "x.js", "text/javascript"},
      {"\xfe\xff", "x.css", "text/css"},
      // No signature: the extension table.
      {"export {}", "a/b/index-1.mjs", "text/javascript"},
      {":root{}", "assets/index-gCbHpFBT.css", "text/css"},
      {"x", "x.less", "text/css"},
      {"x", "x.ico", "image/vnd.microsoft.icon"},
      {"{}", "x.jsonld", "application/ld+json"},
      {"{}", "x.rtf", "application/rtf"},
      {"x", "x.txt", "text/plain"},
      {"x", "x.tar.bin", "application/octet-stream"},
      {"x", "x.mp4", "video/mp4"},
      {"x", "js", "text/javascript"},  // no ".": the whole name is the extension
      {"x", "x.JS", "text/html"},
      {"x", "x.png", "text/html"},
      {"x", "dir.v2/file", "text/html"},
      {"", "index.html", "text/html"},
  };
  // The trace shows the name and the first 12 bytes, enough to tell the signature cases apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <- " + c.bytes.substr(0, 12));
    EXPECT_EQ(choose_content_type(bytes_of(c.bytes), c.name), c.content_type);
  }
}

// With 1445 spaces the tag starts at byte 1445 and is not seen. With 10 fewer it ends at byte 1441
// and counts. Leading white space is skipped only inside that window.
TEST(ChooseContentType, LooksOnlyAtTheResourceHeader) {
  // A signature past the bytes a browser examines does not count.
  const std::string bytes = std::string(1445, ' ') + "<html>";
  EXPECT_EQ(choose_content_type(bytes_of(bytes), "x.css"), "text/css");
  EXPECT_EQ(choose_content_type(bytes_of(bytes.substr(10)), "x.css"), "text/html");
}

}  // namespace
}  // namespace albumeer::context
