/* read_asset_c PAK NAME: the same through the C interface, in C89. On
   Windows it takes its arguments as UTF-16, since argv holds them in the
   ANSI code page, which cannot spell every name. */
#include <stdio.h>
#include <stdlib.h>

#include <tarnwick/tarnwick_reader.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

int main(int argc, char** argv) {
  char error[512];
  tarnwick_pak* pak;
  const char* name = argc == 3 ? argv[2] : NULL;
  int32_t index;
  int64_t size;
  char* bytes;
#ifdef _WIN32
  int wide_argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_argc);
  char name_utf8[4096];
  if (wide == NULL || wide_argc != 3
      || WideCharToMultiByte(CP_UTF8, 0, wide[2], -1, name_utf8, sizeof name_utf8, NULL, NULL) == 0) {
    fprintf(stderr, "usage: read_asset_c PAK NAME\n");
    return 2;
  }
  name = name_utf8;
  pak = tarnwick_pak_open_w(wide[1], error, sizeof error); /* the path as Windows names it */
  LocalFree(wide);
#else
  if (argc != 3) {
    fprintf(stderr, "usage: read_asset_c PAK NAME\n");
    return 2;
  }
  pak = tarnwick_pak_open(argv[1], error, sizeof error);
#endif
  if (pak == NULL) {
    fprintf(stderr, "read_asset_c: %s\n", error);
    return 1;
  }
  index = tarnwick_pak_find(pak, name, 0);
  size = tarnwick_pak_size(pak, index); /* -1 when index is -1 */
  bytes = size >= 0 ? (char*)malloc((size_t)size + 1) : NULL;
  if (bytes == NULL || tarnwick_pak_read(pak, index, 0, bytes, (size_t)size) != 0) {
    fprintf(stderr, "read_asset_c: %s holds no %s\n", argv[1], name);
    free(bytes);
    tarnwick_pak_close(pak);
    return 1;
  }
  printf("%s %ld %.*s\n", tarnwick_pak_name(pak, index), (long)size, (int)size, bytes);
  free(bytes);
  tarnwick_pak_close(pak);
  return 0;
}
