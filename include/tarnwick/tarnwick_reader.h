/* Reading .pak packages from C and from any language that calls C (C#,
   Python, Lua, ...). Plain C89 with <stddef.h> and <stdint.h>; the functions
   are cdecl, exported undecorated from tarnwick_reader.dll (x86 and x64) and
   libtarnwick_reader.so.

   Every function accepts a NULL package and any index; tarnwick_pak_read may
   be called from several threads on one package at once. Names are UTF-8;
   '/' and '\' are one separator to tarnwick_pak_find.

     char error[256];
     tarnwick_pak* pak = tarnwick_pak_open("data.pak", error, sizeof error);
     int32_t index = pak ? tarnwick_pak_find(pak, "ui/button.png", 0) : -1;
     if (index >= 0) tarnwick_pak_read(pak, index, 0, buffer, (size_t)tarnwick_pak_size(pak, index));
     tarnwick_pak_close(pak);
*/
#ifndef TARNWICK_READER_H
#define TARNWICK_READER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define TARNWICK_CALL __cdecl
#if defined(TARNWICK_READER_BUILDING)
#define TARNWICK_API __declspec(dllexport)
#else
#define TARNWICK_API __declspec(dllimport)
#endif
#else
#define TARNWICK_CALL
#if defined(TARNWICK_READER_BUILDING) && defined(__GNUC__)
#define TARNWICK_API __attribute__((visibility("default")))
#else
#define TARNWICK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tarnwick_pak tarnwick_pak;

/* Opens the package file and verifies it whole. NULL on failure, and then
   error (when not NULL and error_size > 0) holds one line saying why,
   truncated to fit and always terminated. */
TARNWICK_API tarnwick_pak* TARNWICK_CALL tarnwick_pak_open(const char* path_utf8, char* error, size_t error_size);

#if defined(_WIN32)
/* The same with the path in UTF-16, as Windows gives it (wmain, _wfopen,
   GetCommandLineW): it opens every path Windows can name, even one that is
   not valid Unicode. Windows only. */
TARNWICK_API tarnwick_pak* TARNWICK_CALL tarnwick_pak_open_w(const wchar_t* path, char* error, size_t error_size);
#endif

/* NULL is fine. */
TARNWICK_API void TARNWICK_CALL tarnwick_pak_close(tarnwick_pak* pak);

/* The number of entries; 0 for NULL. */
TARNWICK_API int32_t TARNWICK_CALL tarnwick_pak_count(const tarnwick_pak* pak);

/* The packing key from the header; 0 for NULL. */
TARNWICK_API int32_t TARNWICK_CALL tarnwick_pak_key(const tarnwick_pak* pak);

/* The index of the first entry named name_utf8 in directory order, or -1.
   With ignore_case not 0, ASCII letters match either case. */
TARNWICK_API int32_t TARNWICK_CALL tarnwick_pak_find(const tarnwick_pak* pak, const char* name_utf8,
                                                     int ignore_case);

/* The entry's name in UTF-8 as stored (with '\'), valid until close; NULL
   for a bad index. */
TARNWICK_API const char* TARNWICK_CALL tarnwick_pak_name(const tarnwick_pak* pak, int32_t index);

/* The entry's size in bytes; -1 for a bad index. */
TARNWICK_API int64_t TARNWICK_CALL tarnwick_pak_size(const tarnwick_pak* pak, int32_t index);

/* Copies bytes [from, from + size) of the entry, unscrambled, to out. 0, or
   -1 when the range leaves the entry or the read fails. */
TARNWICK_API int TARNWICK_CALL tarnwick_pak_read(tarnwick_pak* pak, int32_t index, uint64_t from, void* out,
                                                 size_t size);

#ifdef __cplusplus
}
#endif

#endif
