#ifndef TARNWICK_TEST_READ_FROM_C_H
#define TARNWICK_TEST_READ_FROM_C_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Opens the package at path, reads the entry name into out with a NUL after
   it: its size, -1 when the open fails (error says why), -2 otherwise. */
int tarnwick_test_read_from_c(const char* path, const char* name, char* out, size_t out_size, char* error,
                              size_t error_size);
/* Mounts base, patch above it and the folder loose above both, reads name
   into out as above and names its provider: its size, -1 when a mount fails
   (error says why), -2 otherwise. */
int tarnwick_test_mounts_from_c(const char* base, const char* patch, const char* loose, const char* name, char* out,
                                size_t out_size, char* provider, size_t provider_size, char* error, size_t error_size);
#ifdef __cplusplus
}
#endif
#endif
