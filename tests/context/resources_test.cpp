// Compiles resources/albumeer.rc with the cross resource compiler and checks what the
// executable would carry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t RT_ICON = 3, RT_GROUP_ICON = 14, RT_VERSION = 16, RT_MANIFEST = 24;

std::uint16_t u16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

struct Resource {
  std::uint16_t language = 0;
  Bytes data;
};
using ResourceKey = std::pair<std::uint16_t, std::uint16_t>;  // type, id

// A .res file: 32-bit aligned entries, each a header (sizes, numeric type and name, version
// fields) and its data. The first entry is the empty marker.
std::map<ResourceKey, Resource> parse_res(const Bytes& res) {
  std::map<ResourceKey, Resource> out;
  std::size_t at = 0;
  while (at + 32 <= res.size()) {
    const std::uint32_t data_size = u32(res, at);
    const std::uint32_t header_size = u32(res, at + 4);
    EXPECT_EQ(u16(res, at + 8), 0xFFFF) << "named type";
    EXPECT_EQ(u16(res, at + 12), 0xFFFF) << "named resource";
    const std::uint16_t type = u16(res, at + 10);
    const std::uint16_t id = u16(res, at + 14);
    const std::uint16_t language = u16(res, at + 16 + 6);
    if (data_size > 0 || type != 0) {
      EXPECT_FALSE(out.contains({type, id}));
      out[{type, id}] = Resource{language, Bytes(res.begin() + at + header_size,
                                                 res.begin() + at + header_size + data_size)};
    }
    at += header_size + data_size;
    at = (at + 3) & ~std::size_t{3};
  }
  return out;
}

// One node of the version block: key, value bytes and children.
struct VersionNode {
  std::u16string key;
  std::uint16_t type = 0;
  Bytes value;
  std::vector<VersionNode> children;
};

VersionNode parse_version_node(const Bytes& b, std::size_t at) {
  VersionNode node;
  const std::size_t length = u16(b, at);
  const std::size_t value_length = u16(b, at + 2);
  node.type = u16(b, at + 4);
  std::size_t p = at + 6;
  while (char16_t c = u16(b, p)) {
    node.key += c;
    p += 2;
  }
  p = (p + 2 + 3) & ~std::size_t{3};
  const std::size_t value_bytes = node.type == 1 ? value_length * 2 : value_length;
  node.value.assign(b.begin() + p, b.begin() + p + value_bytes);
  p = (p + value_bytes + 3) & ~std::size_t{3};
  while (p < at + length) {
    node.children.push_back(parse_version_node(b, p));
    p += u16(b, p);
    p = (p + 3) & ~std::size_t{3};
  }
  return node;
}

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string text_value(const Bytes& value) {
  std::string out;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = u16(value, i);
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path source = std::getenv("ALBUMEER_SOURCE_DIR");
    const fs::path out_dir =
        fs::temp_directory_path() / ("albumeer-res-" + std::to_string(::getpid()));
    fs::create_directories(out_dir);
    const fs::path out = out_dir / "albumeer.res";
    const std::string command = "cd '" + (source / "resources").string() +
                                "' && x86_64-w64-mingw32-windres --preprocessor=cpp albumeer.rc "
                                "-O res -o '" +
                                out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    resources_ = parse_res(read_file(out));
    manifest_file_ = read_file(source / "resources" / "albumeer.manifest");
    fs::remove_all(out_dir);
  }

  static inline std::map<ResourceKey, Resource> resources_;
  static inline Bytes manifest_file_;
};

TEST_F(Resources, ExactlyTheListedEntriesInEnglishUs) {
  std::vector<ResourceKey> keys;
  for (const auto& [key, resource] : resources_) {
    keys.push_back(key);
    EXPECT_EQ(resource.language, 1033) << key.first << "/" << key.second;
  }
  EXPECT_EQ(keys, (std::vector<ResourceKey>{{RT_ICON, 1},
                                            {RT_ICON, 2},
                                            {RT_ICON, 3},
                                            {RT_ICON, 4},
                                            {RT_GROUP_ICON, 32512},
                                            {RT_VERSION, 1},
                                            {RT_MANIFEST, 1}}));
}

TEST_F(Resources, IconGroupAndImages) {
  const Bytes& group = resources_.at({RT_GROUP_ICON, 32512}).data;
  ASSERT_EQ(group.size(), 62u);
  EXPECT_EQ(u16(group, 0), 0);
  EXPECT_EQ(u16(group, 2), 1);
  EXPECT_EQ(u16(group, 4), 4);
  const std::uint32_t sizes[] = {32, 64, 128, 256};
  const std::uint32_t bytes[] = {4264, 16936, 67624, 270376};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const std::size_t e = 6 + 14 * i;
    EXPECT_EQ(group[e], sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(group[e + 1], sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(group[e + 2], 0);  // colour count
    EXPECT_EQ(group[e + 3], 0);
    EXPECT_EQ(u16(group, e + 4), 1);   // planes
    EXPECT_EQ(u16(group, e + 6), 32);  // bits per pixel
    EXPECT_EQ(u32(group, e + 8), bytes[i]);
    EXPECT_EQ(u16(group, e + 12), i + 1);

    const Bytes& image = resources_.at({RT_ICON, static_cast<std::uint16_t>(i + 1)}).data;
    ASSERT_EQ(image.size(), bytes[i]);
    EXPECT_EQ(u32(image, 0), 40u);
    EXPECT_EQ(u32(image, 4), sizes[i]);
    EXPECT_EQ(u32(image, 8), 2 * sizes[i]);
    EXPECT_EQ(u16(image, 12), 1);
    EXPECT_EQ(u16(image, 14), 32);
    // Bottom-left pixel is outside the rounded tile: transparent. The centre is opaque.
    EXPECT_EQ(image[40 + 3], 0);
    const std::size_t centre = 40 + ((sizes[i] / 2) * sizes[i] + sizes[i] / 2) * 4;
    EXPECT_EQ(image[centre + 3], 255);
  }
}

TEST_F(Resources, VersionInformation) {
  const Bytes& block = resources_.at({RT_VERSION, 1}).data;
  const VersionNode root = parse_version_node(block, 0);
  EXPECT_EQ(narrow(root.key), "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  const std::uint32_t fixed[] = {0xFEEF04BD, 0x00010000, 0x00000003, 0x00040000, 0x00000003,
                                 0x00040000, 0x3F,       0,          0x40004,    1,
                                 0,          0,          0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(u32(root.value, 4 * i), fixed[i]) << "field " << i;

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(narrow(strings.key), "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  EXPECT_EQ(narrow(strings.children[0].key), "000004b0");
  std::vector<std::pair<std::string, std::string>> entries;
  for (const VersionNode& entry : strings.children[0].children) {
    entries.emplace_back(narrow(entry.key), text_value(entry.value));
  }
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, std::string>>{{"CompanyName", "lumaret"},
                                                              {"FileDescription", "Albumeer Beta"},
                                                              {"FileVersion", "0.3.4-beta.5"},
                                                              {"ProductName", "Albumeer Beta"},
                                                              {"ProductVersion", "0.3.4-beta.5"}}));

  const VersionNode& vars = root.children[1];
  EXPECT_EQ(narrow(vars.key), "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(narrow(vars.children[0].key), "Translation");
  EXPECT_EQ(vars.children[0].value, (Bytes{0x00, 0x00, 0xB0, 0x04}));
}

TEST_F(Resources, ManifestAsksOnlyForCommonControls) {
  const Bytes& manifest = resources_.at({RT_MANIFEST, 1}).data;
  EXPECT_EQ(manifest.size(), 334u);
  EXPECT_EQ(manifest, manifest_file_);
  const std::string text(manifest.begin(), manifest.end());
  for (const char* needed :
       {"manifestVersion=\"1.0\"", "name=\"Microsoft.Windows.Common-Controls\"", "type=\"win32\"",
        "version=\"6.0.0.0\"", "processorArchitecture=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"",
        "language=\"*\""}) {
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  }
  auto count = [&](std::string_view s) {
    std::size_t n = 0;
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1u);
  EXPECT_EQ(count("<assemblyIdentity"), 1u);
  for (const char* absent : {"requestedExecutionLevel", "dpiAware", "supportedOS", "trustInfo"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

}  // namespace

namespace {

// The committed icon files are what tools/icons/make_icons.py draws.
TEST(IconFiles, GeneratorReproducesTheCommittedFiles) {
  const fs::path source = std::getenv("ALBUMEER_SOURCE_DIR");
  const std::string command = "python3 '" + (source / "tools/icons/make_icons.py").string() +
                              "' --check '" + (source / "icons").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  struct File {
    const char* name;
    std::uint32_t size;  // PNG width and height; 0 for the .ico
  };
  for (File f :
       {File{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.ico", 0}}) {
    SCOPED_TRACE(f.name);
    const Bytes committed = read_file(source / "icons" / f.name);
    if (f.size == 0) {
      EXPECT_EQ(committed.size(), 6u + 4 * 16 + 4264 + 16936 + 67624 + 270376);
      continue;
    }
    ASSERT_GT(committed.size(), 33u);
    EXPECT_EQ(Bytes(committed.begin(), committed.begin() + 8),
              (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    auto be32 = [&](std::size_t at) {
      return std::uint32_t{committed[at]} << 24 | committed[at + 1] << 16 | committed[at + 2] << 8 |
             committed[at + 3];
    };
    EXPECT_EQ(be32(16), f.size);
    EXPECT_EQ(be32(20), f.size);
    EXPECT_EQ(committed[25], 6);  // RGBA
  }
}

}  // namespace
