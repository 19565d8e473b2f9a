/* read_asset_c PAK NAME: the same through the C interface, in C89. */
#include <stdio.h>
#include <stdlib.h>

#include <tarnwick/tarnwick_reader.h>

int main(int argc, char** argv) {
  char error[512];
  tarnwick_pak* pak;
  int32_t index;
  int64_t size;
  char* bytes;
  if (argc != 3) {
    fprintf(stderr, "usage: read_asset_c PAK NAME\n");
    return 2;
  }
  pak = tarnwick_pak_open(argv[1], error, sizeof error);
  if (pak == NULL) {
    fprintf(stderr, "read_asset_c: %s\n", error);
    return 1;
  }
  index = tarnwick_pak_find(pak, argv[2], 0);
  size = tarnwick_pak_size(pak, index); /* -1 when index is -1 */
  bytes = size >= 0 ? (char*)malloc((size_t)size + 1) : NULL;
  if (bytes == NULL || tarnwick_pak_read(pak, index, 0, bytes, (size_t)size) != 0) {
    fprintf(stderr, "read_asset_c: %s holds no %s\n", argv[1], argv[2]);
    free(bytes);
    tarnwick_pak_close(pak);
    return 1;
  }
  printf("%s %ld %.*s\n", tarnwick_pak_name(pak, index), (long)size, (int)size, bytes);
  free(bytes);
  tarnwick_pak_close(pak);
  return 0;
}
