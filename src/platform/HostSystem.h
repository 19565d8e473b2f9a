#pragma once
// Which system this build is for, as a constant: code outside platform/
// chooses with it where a whole file per system would be too much.

namespace tarnwick {

#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

}  // namespace tarnwick
