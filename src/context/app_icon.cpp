/*
 * Turns an embedded .ico icon group into an RGBA image of an exact requested size. load_icon_group
 * finds the group by id and read_directory parses its entries. pick_best chooses the closest
 * image, decode turns its bottom-up bitmap into top-down RGBA by the alpha or mask rule, and scale
 * resamples it. Each failure comes back as an error text, which load_default_window_icon turns
 * into a logged warning and no icon.
 */
#include "context/app_icon.h"

#include <algorithm>
#include <vector>

#include "sys/diagnostic_log.h"
#include "sys/icon_metrics.h"

namespace albumeer::context {
namespace {

// Little-endian reads; the caller keeps every byte index in range.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

constexpr char MALFORMED[] = "malformed icon resource";

struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bit_count = 0;
  std::span<const std::uint8_t> dib;  // header, colour pixels, mask
};

std::expected<std::vector<IconImage>, std::string> read_directory(
    std::span<const std::uint8_t> ico) {
  // The header is a reserved 0, a type 1 and the image count; all 16-byte entries are
  // bounds-checked up front, so 3 images need at least 6 + 48 = 54 bytes.
  if (ico.size() < 6 || u16(ico, 0) != 0 || u16(ico, 2) != 1) return std::unexpected(MALFORMED);
  const std::size_t count = u16(ico, 4);
  if (ico.size() < 6 + count * 16) return std::unexpected(MALFORMED);
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + i * 16;
    const std::size_t size = u32(ico, entry + 8);
    const std::size_t offset = u32(ico, entry + 12);
    // Written as size > ico.size() - offset so offset + size cannot overflow; the 40-byte minimum
    // keeps every header read below in range.
    if (offset > ico.size() || size > ico.size() - offset || size < 40) {
      return std::unexpected(MALFORMED);
    }
    auto dib = ico.subspan(offset, size);
    if (dib[0] == 0x89 && dib[1] == 'P') {
      return std::unexpected("unsupported icon image format (PNG)");
    }
    const auto width = static_cast<std::int32_t>(u32(dib, 4));
    // The stored height covers the colour rows and the mask rows, so it must be even and is
    // halved: 64 stored gives a 32-pixel image.
    const auto double_height = static_cast<std::int32_t>(u32(dib, 8));
    if (u32(dib, 0) != 40 || width <= 0 || double_height <= 0 || double_height % 2 != 0) {
      return std::unexpected(MALFORMED);
    }
    images.push_back({static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(double_height / 2), u16(dib, 14), dib});
  }
  if (images.empty()) return std::unexpected("the icon group holds no image");
  return images;
}

// The exact size if present, else the smallest larger image, else the largest; more colour
// bits win a tie.
const IconImage& pick_best(const std::vector<IconImage>& images, std::uint32_t w, std::uint32_t h) {
  // Example: asking for 32x32 among 16, 48 and 256 squares, 48 and 256 cover and 48 has the
  // smaller area, so 48 wins; asking for 300, none covers and ~area ranks the 256 image first.
  auto key = [&](const IconImage& image) {
    const bool covers = image.width >= w && image.height >= h;
    const bool exact = image.width == w && image.height == h;
    const std::uint64_t area = std::uint64_t{image.width} * image.height;
    // Smaller key is better.
    return std::tuple(exact ? 0 : covers ? 1 : 2, covers ? area : ~area, -int{image.bit_count});
  };
  return *std::min_element(images.begin(), images.end(),
                           [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

// RGBA, top row first, with the alpha rule applied.
std::expected<std::vector<std::uint8_t>, std::string> decode(const IconImage& image) {
  const std::uint32_t w = image.width, h = image.height;
  const std::uint16_t bits = image.bit_count;
  if (bits == 1) return std::unexpected("the icon has no colour pixels");
  if (bits != 32 && bits != 24) {
    return std::unexpected("unsupported icon image format (" + std::to_string(bits) +
                           " bits per pixel)");
  }
  // Rows are padded to whole 4-byte words: 24 pixels at 24 bits take 72 bytes, and their mask row
  // takes (24 + 31) / 32 * 4 = 4 bytes.
  const std::size_t colour_row = ((std::size_t{w} * bits + 31) / 32) * 4;
  const std::size_t mask_row = ((std::size_t{w} + 31) / 32) * 4;
  const std::size_t colour_at = 40;
  const std::size_t mask_at = colour_at + colour_row * h;
  if (image.dib.size() < mask_at + mask_row * h) return std::unexpected(MALFORMED);

  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Bitmap rows are stored bottom-up, so output row y reads stored row h - 1 - y.
    const std::size_t src = colour_at + colour_row * (h - 1 - y);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = src + std::size_t{x} * (bits / 8);
      std::uint8_t* out = &rgba[(std::size_t{y} * w + x) * 4];
      // Stored order is blue, green, red, then alpha; 24-bit images get alpha 0 here and so always
      // take the mask path.
      out[0] = image.dib[p + 2];
      out[1] = image.dib[p + 1];
      out[2] = image.dib[p];
      out[3] = bits == 32 ? image.dib[p + 3] : 0;
      any_alpha = any_alpha || out[3] != 0;
    }
  }
  if (!any_alpha) {
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::size_t src = mask_at + mask_row * (h - 1 - y);
      for (std::uint32_t x = 0; x < w; ++x) {
        // Mask bits run from the high bit down; a set bit makes the pixel transparent.
        const bool masked = (image.dib[src + x / 8] >> (7 - x % 8)) & 1;
        rgba[(std::size_t{y} * w + x) * 4 + 3] = masked ? 0 : 255;
      }
    }
  }
  return rgba;
}

// Area-average resampling in premultiplied alpha; a pure copy when the sizes agree.
std::vector<std::uint8_t> scale(const std::vector<std::uint8_t>& src, std::uint32_t sw,
                                std::uint32_t sh, std::uint32_t dw, std::uint32_t dh) {
  if (sw == dw && sh == dh) return src;
  std::vector<std::uint8_t> out(std::size_t{dw} * dh * 4);
  for (std::uint32_t dy = 0; dy < dh; ++dy) {
    // Each output pixel averages the source block [x0, x1) by [y0, y1); the max keeps at least one
    // pixel when enlarging. Example: 48 rows to 32 gives output row 1 the source rows 1 and 2; 16
    // rows to 32 gives output rows 0 and 1 the same source row 0.
    const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t{dy} * sh / dh);
    const std::uint32_t y1 =
        std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{dy + 1} * sh / dh));
    for (std::uint32_t dx = 0; dx < dw; ++dx) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t{dx} * sw / dw);
      const std::uint32_t x1 =
          std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{dx + 1} * sw / dw));
      std::uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
          const std::uint8_t* p = &src[(std::size_t{y} * sw + x) * 4];
          // Colours are weighted by alpha so transparent pixels add no tint, then divided by the
          // summed alpha with rounding; a fully transparent block keeps colour 0 from the
          // zero-filled buffer.
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
          ++n;
        }
      }
      std::uint8_t* o = &out[(std::size_t{dy} * dw + dx) * 4];
      o[3] = static_cast<std::uint8_t>((a + n / 2) / n);
      if (a != 0) {
        o[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        o[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        o[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
    }
  }
  return out;
}

}  // namespace

std::expected<appshell::Image, std::string> load_icon_group(
    std::span<const IconGroupResource> groups, std::uint16_t id, int width, int height) {
  // Checked first so the unsigned casts below keep the values.
  if (width < 1 || height < 1) return std::unexpected("invalid icon size");
  auto group = std::find_if(groups.begin(), groups.end(),
                            [&](const IconGroupResource& g) { return g.id == id; });
  if (group == groups.end()) {
    return std::unexpected("icon resource " + std::to_string(id) + " not found");
  }
  auto images = read_directory(group->ico_bytes);
  if (!images) return std::unexpected(images.error());
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  const IconImage& best = pick_best(*images, w, h);
  auto rgba = decode(best);
  if (!rgba) return std::unexpected(rgba.error());
  // The result always has exactly the requested size, whatever image was picked.
  return appshell::Image{w, h, scale(*rgba, best.width, best.height, w, h)};
}

std::string icon_load_failure_message(std::string_view error) {
  std::string text = ICON_LOAD_FAILURE_MESSAGE;
  text.replace(text.find("{}"), 2, error);
  return text;
}

// Example: a metric of 0 or -1 gives 32; 48 stays 48.
int icon_size_from_metric(int metric) { return metric > 0 ? metric : 32; }

std::optional<appshell::Image> load_default_window_icon(const IconLoader& load) {
  auto image = load(icon_size_from_metric(sys::default_icon_width()),
                    icon_size_from_metric(sys::default_icon_height()));
  if (!image) {
    sys::log_warning(icon_load_failure_message(image.error()));
    return std::nullopt;
  }
  return std::move(*image);
}

}  // namespace albumeer::context
