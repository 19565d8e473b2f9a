// read_asset PAK NAME: finds NAME in the package file PAK ('/' or '\')
// and prints "NAME SIZE BYTES", the name as stored, the bytes unscrambled.
#include <tarnwick/FileSource.h>
#include <tarnwick/Package.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 3) {
    std::fprintf(stderr, "usage: read_asset PAK NAME\n");
    return 2;
  }
  pak::FileSource file;  // reads at offsets, never the whole file
  if (!file.Open(std::string(argv[1]))) {
    std::fprintf(stderr, "read_asset: cannot read %s: %s\n", argv[1], file.Error().c_str());
    return 1;
  }
  pak::Package package;  // verified whole and indexed by name
  if (pak::Problem problem = package.Open(file)) {
    std::fprintf(stderr, "read_asset: %s: %s\n", argv[1], pak::Describe(problem).c_str());
    return 1;
  }
  const int32_t index = package.Find(argv[2]);  // package.Find(name, true) ignores ASCII case
  std::vector<uint8_t> bytes;
  if (index < 0 || !package.ReadAll(index, bytes)) {
    std::fprintf(stderr, "read_asset: %s holds no %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%s %u %.*s\n", std::string(package.Name(index)).c_str(), static_cast<unsigned>(bytes.size()),
              static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
  return 0;
}
