// Parses every input of the URL test data many times and prints the throughput.
// Usage: url_bench [rounds] (the data path can be overridden through URL_TESTDATA). A second
// figure covers a few ordinary addresses.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "url/parsed_url.h"

namespace {

using albumeer::url::ParsedUrl;

struct Input {
  std::string text;
  std::optional<ParsedUrl> base;
};

std::vector<Input> load_inputs(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    std::cerr << "cannot open " << path << "\n";
    std::exit(1);
  }
  std::vector<Input> inputs;
  for (const auto& entry : nlohmann::json::parse(file)) {
    if (!entry.is_object()) continue;
    Input input{entry.at("input").get<std::string>(), std::nullopt};
    if (entry.at("base").is_string()) {
      auto base = ParsedUrl::parse(entry.at("base").get<std::string>());
      if (!base) continue;
      input.base = std::move(*base);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

void run(const char* label, const std::vector<Input>& inputs, int rounds) {
  std::size_t parsed = 0, bytes = 0;
  for (const auto& input : inputs) {  // warm-up
    (void)(input.base ? ParsedUrl::parse(input.text, *input.base) : ParsedUrl::parse(input.text));
  }
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const auto& input : inputs) {
      const auto url =
          input.base ? ParsedUrl::parse(input.text, *input.base) : ParsedUrl::parse(input.text);
      if (url) {
        bytes += url->href().size();
        ++parsed;
      }
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double count = static_cast<double>(inputs.size()) * rounds;
  std::cout << label << ": " << inputs.size() << " inputs x " << rounds << " rounds, "
            << parsed / static_cast<std::size_t>(rounds) << " of them parse\n"
            << "  URLs per second: " << static_cast<long long>(count / elapsed.count()) << "\n"
            << "  ns per URL: " << elapsed.count() * 1e9 / count << "\n"
            << "  (checksum " << bytes << ")\n";
}

// Ordinary addresses of the kind the program handles.
std::vector<Input> typical_inputs() {
  const auto base = *ParsedUrl::parse("https://gallery.example/photos/album?x#f");
  std::vector<Input> inputs;
  for (const char* text :
       {"https://gallery.example/", "https://gallery.example/photos/2024/summer?page=2#top",
        "http://127.0.0.1:5173/index.html", "app://localhost/assets/index-4f2a.js",
        "https://downloads.example/feeds/stable.json"}) {
    inputs.push_back({text, std::nullopt});
  }
  for (const char* text : {"/setup.exe", "../covers/a.jpg?size=large", "//cdn.example/s.exe"}) {
    inputs.push_back({text, base});
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env_path = std::getenv("URL_TESTDATA");
  const std::string path = env_path != nullptr ? env_path : URL_TESTDATA_DEFAULT;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::cout << "one thread; machine has " << std::thread::hardware_concurrency() << " cores\n";
  run("conformance inputs", load_inputs(path), rounds);
  run("typical addresses", typical_inputs(), rounds * 100);
  return 0;
}
