#pragma once

#include <cstdint>
#include <vector>

namespace albumeer::context::testing {

// One image of a fixture icon: RGBA pixels (top row first) and mask bits (1 = transparent).
struct FixtureImage {
  std::uint32_t size = 0;
  std::uint16_t bits = 32;         // 32, or 1 for a monochrome image
  std::vector<std::uint8_t> rgba;  // size * size * 4
  std::vector<std::uint8_t> mask;  // size * size, 0 or 1
};

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The DIB of one icon image: header, colour rows bottom to top, then the AND mask.
inline std::vector<std::uint8_t> fixture_dib(const FixtureImage& image) {
  const std::uint32_t n = image.size;
  std::vector<std::uint8_t> out;
  put32(out, 40);
  put32(out, n);
  put32(out, n * 2);
  put16(out, 1);
  put16(out, image.bits);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  if (image.bits == 1) {
    put32(out, 0);  // two-entry colour table
    put32(out, 0xFFFFFF);
  }
  const std::uint32_t mask_row = ((n + 31) / 32) * 4;
  for (std::uint32_t y = n; y-- > 0;) {
    if (image.bits == 32) {
      for (std::uint32_t x = 0; x < n; ++x) {
        const std::uint8_t* p = &image.rgba[(y * n + x) * 4];
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    } else {
      out.insert(out.end(), mask_row, 0);  // XOR bits
    }
  }
  for (std::uint32_t y = n; y-- > 0;) {
    std::vector<std::uint8_t> row(mask_row, 0);
    for (std::uint32_t x = 0; x < n; ++x) {
      if (image.mask[y * n + x]) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

inline std::vector<std::uint8_t> fixture_ico(const std::vector<FixtureImage>& images) {
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::vector<std::vector<std::uint8_t>> dibs;
  for (const FixtureImage& image : images) dibs.push_back(fixture_dib(image));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint8_t dim = images[i].size >= 256 ? 0 : static_cast<std::uint8_t>(images[i].size);
    out.insert(out.end(), {dim, dim, 0, 0});
    put16(out, 1);
    put16(out, images[i].bits);
    put32(out, static_cast<std::uint32_t>(dibs[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(dibs[i].size());
  }
  for (const auto& dib : dibs) out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// A size x size image of one colour and alpha, with the given mask everywhere.
inline FixtureImage solid(std::uint32_t size, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a, std::uint8_t mask = 0) {
  FixtureImage image{size, 32, {}, std::vector<std::uint8_t>(size * size, mask)};
  for (std::uint32_t i = 0; i < size * size; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
  return image;
}

}  // namespace albumeer::context::testing
