// read_package PAK: checks the package file and prints every entry as
// "NAME SIZE BYTES", the name in UTF-8 and the bytes unscrambled.
#include <tarnwick/FileSource.h>
#include <tarnwick/Package.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_package PAK\n");
    return 2;
  }
  pak::FileSource file;
  if (!file.Open(std::string(argv[1]))) {
    std::fprintf(stderr, "read_package: cannot read %s: %s\n", argv[1], file.Error().c_str());
    return 1;
  }
  pak::Package package;
  if (pak::Problem problem = package.Open(file)) {
    std::fprintf(stderr, "read_package: %s\n", pak::Describe(problem).c_str());
    return 1;
  }
  std::vector<uint8_t> data;
  for (int32_t index = 0; index < package.Count(); ++index) {
    if (!package.ReadAll(index, data)) return 1;
    std::printf("%s %u %s\n", std::string(package.Name(index)).c_str(), static_cast<unsigned>(data.size()),
                std::string(data.begin(), data.end()).c_str());
  }
  return 0;
}
