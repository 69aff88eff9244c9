// Writes the C++ source of the embedded asset table from the page build's files.
//
//   albumeer_generate_asset_table OUTPUT.cpp SCRIPT_KEY KEY=FILE...
//
// Each file is stored as one Brotli stream with a 22-bit window and found through a minimal
// perfect hash; SCRIPT_KEY names the file whose SHA-256 becomes the script hash source.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "context/assets/perfect_hash.h"

namespace {

using albumeer::context::find_perfect_hash;

struct InputFile {
  std::string key;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> stored;
};

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& stored) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  stored.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_DEFAULT_MODE, plain.size(),
                             plain.data(), &size, stored.data())) {
    return false;
  }
  stored.resize(size);
  return true;
}

std::string sha256_source(const std::vector<std::uint8_t>& plain) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(plain.data(), plain.size(), digest, &digest_size, EVP_sha256(), nullptr)) {
    return {};
  }
  std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                      static_cast<int>(digest_size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string render(const std::vector<InputFile>& files, std::uint32_t seed,
                   const std::vector<std::uint16_t>& slots, const std::string& script_hash) {
  std::ostringstream out;
  out << "// Generated at build time from the page build; do not edit.\n"
         "#include \"context/assets/embedded_assets.h\"\n\n"
         "#include <cstdint>\n\n"
         "namespace albumeer::context {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << ": " << files[i].plain.size() << " bytes, stored "
        << files[i].stored.size() << "\n";
    out << "constexpr std::uint8_t STORED_" << i << "[] = {";
    for (std::size_t b = 0; b < files[i].stored.size(); ++b) {
      out << (b % 20 == 0 ? "\n  " : " ") << static_cast<unsigned>(files[i].stored[b]) << ',';
    }
    out << "\n};\n\n";
  }
  out << "constexpr EmbeddedAsset FILES[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "  {" << cpp_string(files[i].key) << ", STORED_" << i << ", " << files[i].plain.size()
        << "},\n";
  }
  out << "};\n\nconstexpr std::uint32_t SEED = " << seed << "u;\n"
      << "constexpr std::uint16_t SLOTS[] = {";
  for (std::size_t i = 0; i < slots.size(); ++i) out << (i ? ", " : "") << slots[i];
  out << "};\n\n}  // namespace\n\n"
         "AssetTable embedded_assets() {\n"
         "  return AssetTable(FILES, SEED, SLOTS,\n"
         "                    {CspHashSource{CspHashKind::script, "
      << cpp_string(script_hash)
      << "}},\n"
         "                    {});\n"
         "}\n\n}  // namespace albumeer::context\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: " << argv[0] << " OUTPUT.cpp SCRIPT_KEY KEY=FILE...\n";
    return 2;
  }
  const std::string output = argv[1];
  const std::string script_key = argv[2];
  std::vector<InputFile> files;
  std::string script_hash;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos || !arg.starts_with('/')) {
      std::cerr << "bad argument (want /KEY=FILE): " << arg << "\n";
      return 2;
    }
    InputFile file{std::string(arg.substr(0, eq)), {}, {}};
    const std::string path(arg.substr(eq + 1));
    if (!read_file(path, file.plain)) {
      std::cerr << "cannot read " << path << "\n";
      return 1;
    }
    if (!compress(file.plain, file.stored)) {
      std::cerr << "cannot compress " << path << "\n";
      return 1;
    }
    if (file.key == script_key) script_hash = sha256_source(file.plain);
    files.push_back(std::move(file));
  }
  if (script_hash.empty()) {
    std::cerr << "script " << script_key << " is not among the files\n";
    return 1;
  }
  std::vector<std::string_view> keys;
  for (const InputFile& file : files) keys.push_back(file.key);
  const auto hash = find_perfect_hash(keys);
  if (!hash) {
    std::cerr << "no perfect hash found (duplicate keys?)\n";
    return 1;
  }

  const std::string text = render(files, hash->seed, hash->slots, script_hash);
  const std::string temp = output + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::cerr << "cannot write " << temp << "\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::cerr << "cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
