/* A process with a second thread that only waits for the first to end (as
   GoogleTest's thread-local storage starts on Windows) asks for volume facts
   a number of times. Under wine64, and under 32-bit Wine on a kernel that
   runs 32-bit code, every round passes, and so they do under 32-bit Wine on
   qemu-i386 user-mode emulation with the second thread left out (argument 1).
   With it, under the emulation, the process stops or crashes within a few
   rounds, at times after Wine's "Got unexpected trap -1": the emulation
   gives Wine's signal handlers no trap number. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static DWORD WINAPI WaitForMain(void* main_thread) {
  WaitForSingleObject((HANDLE)main_thread, INFINITE);
  return 0;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 30;
  int second_thread = !(argc > 2 && argv[2][0] == '1');
  if (second_thread) {
    HANDLE self = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    CloseHandle(CreateThread(NULL, 0, WaitForMain, self, 0, NULL));
  }
  for (int i = 1; i <= rounds; ++i) {
    wchar_t name[MAX_PATH];
    DWORD longest = 0;
    BOOL ok = GetVolumeInformationW(L"C:\\", name, MAX_PATH, NULL, &longest, NULL, NULL, 0);
    HANDLE volumes = FindFirstVolumeW(name, MAX_PATH);
    if (volumes != INVALID_HANDLE_VALUE) FindVolumeClose(volumes);
    printf("round %d: %s\n", i, ok && volumes != INVALID_HANDLE_VALUE ? "ok" : "failed");
    fflush(stdout);
  }
  printf("all %d rounds done (%s)\n", rounds, second_thread ? "with a waiting second thread" : "one thread");
  return 0;
}
