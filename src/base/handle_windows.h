// One RAII owner for every kind of Windows handle. The close function and the empty value are
// template arguments; closing preserves the thread's last-error value, so a failing call's
// error can still be read after an owner went out of scope.
#pragma once

#include <windows.h>
#include <winsvc.h>

#include <utility>

namespace orvx {

// The "empty" value of a handle kind, as a type (a pointer such as INVALID_HANDLE_VALUE cannot
// be a template argument itself).
template <typename T>
struct zeroIsEmpty {
  static T value() { return T{}; }
};
struct invalidHandleIsEmpty {
  static HANDLE value() { return INVALID_HANDLE_VALUE; }
};

template <typename T, auto Close, typename EmptyValue = zeroIsEmpty<T>>
class UniqueHandle {
 public:
  UniqueHandle() : value_(EmptyValue::value()) {}
  explicit UniqueHandle(T value) : value_(value) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != EmptyValue::value(); }
  T release() { return std::exchange(value_, EmptyValue::value()); }
  void reset() { reset(EmptyValue::value()); }
  void reset(T value) {
    const T old = std::exchange(value_, value);
    if (old != EmptyValue::value()) {
      const DWORD lastError = GetLastError();
      Close(old);
      SetLastError(lastError);
    }
  }
  // For out-parameters: closes the current value and hands out its address.
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_;
};

namespace handle_detail {
inline void closeHandle(HANDLE h) {
  CloseHandle(h);
}
inline void closeServiceHandle(SC_HANDLE h) {
  CloseServiceHandle(h);
}
inline void closeKey(HKEY h) {
  RegCloseKey(h);
}
inline void deleteGdiObject(HGDIOBJ h) {
  DeleteObject(h);
}
inline void deleteDc(HDC h) {
  DeleteDC(h);
}
inline void freeLibrary(HMODULE h) {
  FreeLibrary(h);
}
inline void destroyWindow(HWND h) {
  DestroyWindow(h);
}
inline void localFree(HLOCAL h) {
  LocalFree(h);
}
}  // namespace handle_detail

using UniqueHandleValue = UniqueHandle<HANDLE, handle_detail::closeHandle>;  // null is empty
using UniqueFile = UniqueHandle<HANDLE, handle_detail::closeHandle, invalidHandleIsEmpty>;
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, handle_detail::closeServiceHandle>;
using UniqueKey = UniqueHandle<HKEY, handle_detail::closeKey>;
using UniqueGdiObject = UniqueHandle<HGDIOBJ, handle_detail::deleteGdiObject>;
using UniqueDc = UniqueHandle<HDC, handle_detail::deleteDc>;
using UniqueLocal = UniqueHandle<HLOCAL, handle_detail::localFree>;

// Selects a GDI object into a device context for one scope and restores the previous one.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace orvx
