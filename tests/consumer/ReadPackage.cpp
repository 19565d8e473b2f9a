// read_package PAK: checks the package and prints every entry as
// "NAME SIZE BYTES", the name in UTF-8 and the bytes unscrambled.
#include <tarnwick/PakReader.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_package PAK\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  pak::MemorySource source(bytes.data(), bytes.size());
  pak::Directory dir;
  if (pak::Problem problem = pak::ReadAndVerify(source, dir)) {
    std::fprintf(stderr, "read_package: %s\n", pak::Describe(problem).c_str());
    return 1;
  }
  for (const pak::Entry& entry : dir.entries) {
    std::vector<uint8_t> data(static_cast<size_t>(entry.size));
    if (!pak::ReadEntry(source, dir, entry, 0, data.data(), data.size())) return 1;
    std::printf("%s %u %s\n", Utf8(entry.name).c_str(), static_cast<unsigned>(entry.size),
                std::string(data.begin(), data.end()).c_str());
  }
  return 0;
}
