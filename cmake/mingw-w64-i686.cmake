# Cross build for 32-bit Windows, the release artefact. The -win32 runtime is
# used on purpose: a static -posix build imports GetTickCount64, which
# Windows XP lacks. GoogleTest cannot build here, so no tests are built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TARNWICK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${TARNWICK_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER  ${TARNWICK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
