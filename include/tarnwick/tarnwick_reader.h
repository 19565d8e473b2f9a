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

/* Whether a name may be written as a file below a folder, by the rules
   tarnwick-cli extract applies: 0 when it may; -1 when it may not (empty, an
   absolute path, a drive, a "." or ".." part, a character or device name
   Windows refuses, not UTF-8, or NULL), and then reason, as error above,
   says why. A package that opens may still hold such names: check each
   before writing it to disk. */
TARNWICK_API int TARNWICK_CALL tarnwick_pak_check_extract_name(const char* name_utf8, char* reason,
                                                               size_t reason_size);

/* Several packages and folders as one tree: a base package, patches and
   mods above it, a folder of loose files above them all while developing.
   The mount added last wins where two provide one name. Every function
   accepts a NULL set and may be called from several threads at once,
   adding and removing mounts included: a lookup sees the mounts before or
   after a change, never halfway. Names are as tarnwick_pak_find takes them;
   a name with an empty, "." or ".." part or a drive is found nowhere, and a
   folder's files are reached only below it.

     tarnwick_mounts* mounts = tarnwick_mounts_create();
     tarnwick_mounts_add(mounts, "base.pak", NULL, 0, error, sizeof error);
     tarnwick_mounts_add(mounts, "patch1.pak", NULL, 0, error, sizeof error);
     tarnwick_mounts_add(mounts, "loose", NULL, 0, error, sizeof error);
     size = tarnwick_mounts_read_all(mounts, "ui/button.png", 0, buffer, sizeof buffer);
     tarnwick_mounts_destroy(mounts);
*/
typedef struct tarnwick_mounts tarnwick_mounts;

/* An empty set of mounts; NULL when out of memory. */
TARNWICK_API tarnwick_mounts* TARNWICK_CALL tarnwick_mounts_create(void);

/* NULL is fine. Reads still running on other threads must end first. */
TARNWICK_API void TARNWICK_CALL tarnwick_mounts_destroy(tarnwick_mounts* mounts);

/* Mounts a package file (verified whole) or a folder at mount_point_utf8
   ("mods/hats"; NULL or "" for the top), above every mount so far, or with
   lowest not 0 below them all. 0 when mounted; 1 when that file or folder is
   mounted already, and error then says as what; -1 on failure, and error
   then says why in one line, as tarnwick_pak_open does. */
TARNWICK_API int TARNWICK_CALL tarnwick_mounts_add(tarnwick_mounts* mounts, const char* path_utf8,
                                                   const char* mount_point_utf8, int lowest, char* error,
                                                   size_t error_size);

/* Unmounts by the path given to tarnwick_mounts_add: 0, or -1 when nothing
   was mounted from it. Reads already under way finish. */
TARNWICK_API int TARNWICK_CALL tarnwick_mounts_remove(tarnwick_mounts* mounts, const char* path_utf8);

/* The number of mounts; 0 for NULL. */
TARNWICK_API int32_t TARNWICK_CALL tarnwick_mounts_count(const tarnwick_mounts* mounts);

/* Which mount provides the name: 0, with the path it was mounted from in
   mount_path (when not NULL; cut to fit and terminated) and the entry's
   index in that package in *entry (when not NULL; -1 for a folder's file);
   -1 when no mount has it. */
TARNWICK_API int TARNWICK_CALL tarnwick_mounts_find(const tarnwick_mounts* mounts, const char* name_utf8,
                                                    int ignore_case, char* mount_path, size_t mount_path_size,
                                                    int32_t* entry);

/* The size of the file that wins for the name; -1 when there is none. */
TARNWICK_API int64_t TARNWICK_CALL tarnwick_mounts_size(const tarnwick_mounts* mounts, const char* name_utf8,
                                                        int ignore_case);

/* Copies bytes [from, from + size) of that file to out, unscrambled. 0, or
   -1 when there is none, the range leaves it or the read fails. */
TARNWICK_API int TARNWICK_CALL tarnwick_mounts_read(const tarnwick_mounts* mounts, const char* name_utf8,
                                                    int ignore_case, uint64_t from, void* out, size_t size);

/* The whole file that wins for the name, from one lookup: unlike
   tarnwick_mounts_size followed by tarnwick_mounts_read, a mount or unmount
   on another thread in between cannot give one file's size and another
   file's bytes. Returns the file's size and copies its bytes to out when
   they fit in out_size; when they do not, copies nothing, and a call with a
   buffer of the size returned reads them (the winner may have changed
   again: compare the sizes). -1 when there is none or the read fails. */
TARNWICK_API int64_t TARNWICK_CALL tarnwick_mounts_read_all(const tarnwick_mounts* mounts, const char* name_utf8,
                                                            int ignore_case, void* out, size_t out_size);

/* 1 for a file, 2 for a folder, 0 for neither. */
TARNWICK_API int TARNWICK_CALL tarnwick_mounts_exists(const tarnwick_mounts* mounts, const char* name_utf8,
                                                      int ignore_case);

/* Called once per name listed, in order; the name is valid during the call. */
typedef void(TARNWICK_CALL* tarnwick_mounts_list_fn)(void* context, const char* name_utf8, int is_folder);

/* The files and folders directly in folder_utf8 ("" or NULL for the top),
   each once over all mounts, in byte order of their UTF-8, each passed to
   fn with context. Their number, or -1 when no mount has the folder. */
TARNWICK_API int32_t TARNWICK_CALL tarnwick_mounts_list(const tarnwick_mounts* mounts, const char* folder_utf8,
                                                        int ignore_case, tarnwick_mounts_list_fn fn, void* context);

#ifdef __cplusplus
}
#endif

#endif
