/*
 * Checks the tray's pixel conversion. to_network_argb reorders RGBA bytes to ARGB pixel by pixel,
 * keeping rows in order. is_usable_image accepts only non-empty images whose buffer is exactly
 * width × height × 4 bytes and small enough for one D-Bus array.
 */
#include "appshell/gtk/tray/argb_pixmap.h"

#include <gtest/gtest.h>

namespace {

using albumeer::appshell::Image;
using albumeer::appshell::gtk_tray::is_usable_image;
using albumeer::appshell::gtk_tray::to_network_argb;

TEST(ArgbPixmap, ReordersEachPixelAlphaFirstKeepingRowOrder) {
  // 2 x 2, rows top to bottom: red, green / blue, half-transparent white.
  const Image image{
      2, 2, {0xff, 0, 0, 0xff, 0, 0xff, 0, 0xfe, 0, 0, 0xff, 0x01, 0xff, 0xff, 0xff, 0x80}};
  // Each 4-byte group moves its last byte to the front: the blue pixel 0,0,ff,01 becomes
  // 01,0,0,ff.
  EXPECT_EQ(to_network_argb(image),
            (std::vector<std::uint8_t>{0xff, 0xff, 0, 0, 0xfe, 0, 0xff, 0, 0x01, 0, 0, 0xff, 0x80,
                                       0xff, 0xff, 0xff}));
}

TEST(ArgbPixmap, UsableOnlyWithPixelsAndAMatchingBuffer) {
  struct Case {
    const char* name;
    Image image;
    bool usable;
  };
  // 1x1 needs 4 bytes and 3x2 needs 3 * 2 * 4 = 24, so buffers of 23 or 25 bytes must be rejected.
  const Case cases[] = {
      {"1x1", {1, 1, std::vector<std::uint8_t>(4)}, true},
      {"3x2", {3, 2, std::vector<std::uint8_t>(24)}, true},
      {"no pixels", {0, 0, {}}, false},
      {"zero width", {0, 2, std::vector<std::uint8_t>(8)}, false},
      {"buffer one byte short", {3, 2, std::vector<std::uint8_t>(23)}, false},
      {"buffer one byte long", {3, 2, std::vector<std::uint8_t>(25)}, false},
      // width * height * 4 wraps to 0 in 32 bits and to a small number in 64.
      {"huge sizes with an empty buffer", {0x80000000u, 0x80000000u, {}}, false},
      {"too large for one D-Bus array", {4097, 4096, {}}, false},
  };
  for (const Case& c : cases) {
    // The case name is streamed into the failure message to show which row failed.
    EXPECT_EQ(is_usable_image(c.image), c.usable) << c.name;
  }
}

}  // namespace
