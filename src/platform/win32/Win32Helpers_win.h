#pragma once
// What every caller of Win32 needs, written once: our UTF-16 text as the
// system's wide strings, handles and interfaces that close themselves, and
// the system's text for an error code.
#include <windows.h>

#include <string>

namespace tarnwick {

// wchar_t is UTF-16 on Windows: the same units, only the type differs.
inline const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A kernel object's handle (a file, folder, console, process), closed when
// its owner goes. Null and INVALID_HANDLE_VALUE both hold nothing: the
// functions that make handles fail with one or the other.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE Get() const { return m_handle; }
  // Gives the handle up without closing it.
  HANDLE Release() {
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsValid()) CloseHandle(m_handle);
    m_handle = handle;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// A search of FindFirstFile*, closed with FindClose when its owner goes.
class UniqueFindHandle {
 public:
  UniqueFindHandle() = default;
  explicit UniqueFindHandle(HANDLE handle) : m_handle(handle) {}
  ~UniqueFindHandle() { Reset(); }
  UniqueFindHandle(const UniqueFindHandle&) = delete;
  UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;

  bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE Get() const { return m_handle; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsValid()) FindClose(m_handle);
    m_handle = handle;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// A COM interface, released when its owner goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* Get() const { return m_interface; }
  T* operator->() const { return m_interface; }
  // Where a function that hands out an interface puts it.
  T** Put() {
    Reset();
    return &m_interface;
  }
  void Reset() {
    if (m_interface) m_interface->Release();
    m_interface = nullptr;
  }

 private:
  T* m_interface = nullptr;
};

// The system's text for an error code as one line of UTF-8, without its
// closing full stop; "system error N" where the system has none.
std::string SystemErrorText(DWORD code);

}  // namespace tarnwick
