/*
 * Tests decoding of icon group resources into top-down RGBA images. load_icon_group picks one
 * image from a group by the requested size and scales it. It takes alpha from the image, or from
 * the mask when every alpha byte is zero. The fixture builder writes synthetic icons with chosen
 * colours, alpha and mask bits, and load_fixture stores one under the application icon id. Later
 * tests compare against the embedded icon and check how load_default_window_icon picks its size
 * and reports failure.
 */
#include "context/app_icon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ico_fixture.h"
#include "support/developer_log.h"

namespace albumeer::context {
namespace {

using testing::fixture_ico;
using testing::FixtureImage;
using testing::solid;

// Puts the bytes in as the only group, under APP_ICON_RESOURCE_ID, and asks for that same id, so
// only the bytes decide the result.
std::expected<appshell::Image, std::string> load_fixture(const std::vector<std::uint8_t>& ico,
                                                         int width, int height) {
  const IconGroupResource groups[] = {{APP_ICON_RESOURCE_ID, ico}};
  return load_icon_group(groups, APP_ICON_RESOURCE_ID, width, height);
}

// Reads the alpha byte of pixel (x, y) in a row-major buffer of four bytes per pixel. For x 1, y 2
// on a 4-wide image the index is (2*4+1)*4+3 = 39.
std::uint8_t alpha_at(const appshell::Image& image, std::uint32_t x, std::uint32_t y) {
  return image.rgba[(y * image.width + x) * 4 + 3];
}

// With every alpha zero, a set mask bit gives alpha 0 and a clear bit gives 255, and the colour
// bytes pass through in RGB order.
TEST(AppIcon, AllZeroAlphaTakesTheMask) {
  // Left column masked, the rest not; every alpha 0.
  FixtureImage image = solid(4, 10, 20, 30, 0);
  // The mask holds one entry per pixel, row-major, so y*4 is column 0 of row y.
  for (std::uint32_t y = 0; y < 4; ++y) image.mask[y * 4] = 1;
  image.mask[3 * 4 + 3] = 1;  // bottom right too: rows must not be flipped
  auto icon = load_fixture(fixture_ico({image}), 4, 4);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      const bool masked = x == 0 || (x == 3 && y == 3);
      EXPECT_EQ(alpha_at(*icon, x, y), masked ? 0 : 255) << x << "," << y;
    }
  }
  // Pixel (1, 0) starts at byte 4 and keeps its colour 10, 20, 30.
  EXPECT_EQ(std::vector<std::uint8_t>(icon->rgba.begin() + 4, icon->rgba.begin() + 7),
            (std::vector<std::uint8_t>{10, 20, 30}));
}

// Once any pixel has non-zero alpha the mask is ignored. Every pixel here is masked, yet only the
// alpha-7 pixel differs and all the others stay 0.
TEST(AppIcon, AnyNonZeroAlphaKeepsItsOwnAlpha) {
  FixtureImage image = solid(4, 1, 2, 3, 0, /*mask=*/1);
  image.rgba[(2 * 4 + 1) * 4 + 3] = 7;  // one pixel at (1, 2)
  auto icon = load_fixture(fixture_ico({image}), 4, 4);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(alpha_at(*icon, x, y), (x == 1 && y == 2) ? 7 : 0) << x << "," << y;
    }
  }
}

// Red 8, green 16 and blue 32 pixel images let the first pixel's colour show which image was
// chosen.
TEST(AppIcon, PicksTheBestImageAndScales) {
  const auto ico =
      fixture_ico({solid(8, 255, 0, 0, 255), solid(16, 0, 255, 0, 255), solid(32, 0, 0, 255, 255)});
  struct Case {
    int size;
    std::uint8_t r, g, b;
  };
  // Exact size first, else the smallest larger image, else the largest.
  for (Case c : {Case{16, 0, 255, 0}, Case{8, 255, 0, 0}, Case{12, 0, 255, 0}, Case{20, 0, 0, 255},
                 Case{48, 0, 0, 255}, Case{1, 255, 0, 0}}) {
    // For size 12 no image matches exactly, so the smallest larger one, 16 green, is scaled down.
    // For 48 none is larger, so the 32 blue image is scaled up. For 1 the 8 red image is used.
    auto icon = load_fixture(ico, c.size, c.size);
    ASSERT_TRUE(icon.has_value()) << icon.error();
    EXPECT_EQ(icon->width, static_cast<std::uint32_t>(c.size));
    EXPECT_EQ(icon->height, static_cast<std::uint32_t>(c.size));
    ASSERT_EQ(icon->rgba.size(), std::size_t(c.size) * c.size * 4);
    EXPECT_EQ(icon->rgba[0], c.r) << c.size;
    EXPECT_EQ(icon->rgba[1], c.g) << c.size;
    EXPECT_EQ(icon->rgba[2], c.b) << c.size;
    EXPECT_EQ(icon->rgba.back(), 255) << c.size;
  }
  // Non-square requests are accepted and give width times height pixels.
  auto wide = load_fixture(ico, 24, 10);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->rgba.size(), 24u * 10 * 4);
}

// Each bad input returns a non-empty error instead of an image: a one-bit image, non-positive
// sizes, bytes cut short, a group with no images, and bytes that are not an icon.
TEST(AppIcon, FailuresGiveAnErrorText) {
  FixtureImage mono{4, 1, {}, std::vector<std::uint8_t>(16, 0)};
  const auto good = fixture_ico({solid(4, 0, 0, 0, 255)});
  auto truncated = good;
  truncated.resize(truncated.size() - 10);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> ico;
    int width, height;
  };
  const Case cases[] = {
      {"monochrome", fixture_ico({mono}), 4, 4}, {"zero width", good, 0, 4},
      {"negative height", good, 4, -1},          {"truncated", truncated, 4, 4},
      {"empty group", fixture_ico({}), 4, 4},    {"not an icon", {1, 2, 3}, 4, 4},
  };
  for (const Case& c : cases) {
    auto icon = load_fixture(c.ico, c.width, c.height);
    ASSERT_FALSE(icon.has_value()) << c.what;
    EXPECT_FALSE(icon.error().empty()) << c.what;
  }
  const auto ico = fixture_ico({solid(4, 0, 0, 0, 255)});
  const IconGroupResource other[] = {{1, ico}};
  // When no group carries the requested id, the error names that id.
  auto missing = load_icon_group(other, APP_ICON_RESOURCE_ID, 32, 32);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "icon resource 32512 not found");
}

// Loads the icon built into the program at 32 pixels and checks it against the first image of
// icons/icon.ico after conversion.
TEST(AppIcon, EmbeddedGroupGivesImageOneAt32) {
  auto icon = load_app_icon_resource(32, 32);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32 * 4);
  // Image 1 of icons/icon.ico, unscaled: the file's first DIB turned top-down RGBA.
  std::ifstream file(std::string(std::getenv("ALBUMEER_SOURCE_DIR")) + "/icons/icon.ico",
                     std::ios::binary);
  const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(file), {}};
  // Little-endian 32-bit field of the file's first directory entry, giving the byte offset of that
  // image's data.
  const std::uint32_t offset = ico[18] | ico[19] << 8 | ico[20] << 16 | ico[21] << 24;
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      // Skips the 40-byte bitmap header. Rows are stored bottom-up in BGRA order, so output row y
      // comes from stored row 31 - y, with red and blue swapped.
      const std::uint8_t* bgra = &ico[offset + 40 + ((31 - y) * 32 + x) * 4];
      const std::uint8_t* rgba = &icon->rgba[(y * 32 + x) * 4];
      ASSERT_EQ(rgba[0], bgra[2]);
      ASSERT_EQ(rgba[1], bgra[1]);
      ASSERT_EQ(rgba[2], bgra[0]);
      ASSERT_EQ(rgba[3], bgra[3]);
    }
  }
  // Transparent outside the tile, opaque inside it.
  EXPECT_EQ(alpha_at(*icon, 0, 0), 0);
  EXPECT_EQ(alpha_at(*icon, 16, 3), 255);
}

// Positive metrics are kept and zero or negative ones become 32. load_default_window_icon then
// asks its loader for a 32 by 32 image here.
TEST(DefaultWindowIcon, MetricsOfZeroOrBelowGive32) {
  for (auto [metric, size] : {std::pair{32, 32}, {48, 48}, {0, 32}, {-5, 32}, {1, 1}}) {
    EXPECT_EQ(icon_size_from_metric(metric), size) << metric;
  }
  int asked_w = 0, asked_h = 0;
  auto icon =
      load_default_window_icon([&](int w, int h) -> std::expected<appshell::Image, std::string> {
        asked_w = w;
        asked_h = h;
        return load_app_icon_resource(w, h);
      });
  EXPECT_EQ(asked_w, 32);
  EXPECT_EQ(asked_h, 32);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
}

// A failing loader yields no icon. The warning, carrying the loader's error text, reaches stderr
// only under a setting that prints, and nothing is written otherwise.
TEST(DefaultWindowIcon, FailedLoadGivesNoneAndWarnsOnlyADeveloper) {
  for (const auto setting : albumeer::testing::DeveloperLog::SETTINGS) {
    SCOPED_TRACE(setting.value ? setting.value : "(unset)");
    const albumeer::testing::DeveloperLog log(setting.value);
    ::testing::internal::CaptureStderr();
    auto icon =
        load_default_window_icon([](int, int) -> std::expected<appshell::Image, std::string> {
          return std::unexpected("icon resource 32512 not found");
        });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(icon.has_value());
    if (!setting.prints) {
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_NE(err.find("WARNING"), std::string::npos) << err;
    EXPECT_NE(err.find("failed to load the default window icon from the application icon "
                       "resource: icon resource 32512 not found"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace albumeer::context
