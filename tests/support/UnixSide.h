#pragma once
// Reaching the Linux side from a Windows test under Wine: Unix paths of
// Windows paths and Unix programs started through Wine.
#ifdef _WIN32
#include <string>

namespace tarnwick::test {

// The Unix path of a Windows path under Wine; empty elsewhere.
std::wstring UnixPath(const std::u16string& path);

// Starts a Unix program under Wine (a command line such as
// L"/bin/sh -c \"...\""). Wine gives no handle to wait on: the caller waits
// for the outcome it expects.
bool StartUnix(std::wstring command);

}  // namespace tarnwick::test
#endif
