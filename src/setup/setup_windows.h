// The setup driver: the administrator's part of a run, in the elevated copy or in an
// administrator's launcher.
#pragma once

#include <windows.h>

#include "base/error.h"

namespace orvx {

// Installs the client when missing, gets its service running and writes and verifies the
// server options. Returns the first error, or none.
Error setup();

// The machine-wide setup lock "Global\ORVX.Support.Setup", held by one thread. Releasing
// happens once, on destruction, which must be on the thread that took it.
class setupLock {
 public:
  setupLock() : mutex_(nullptr) {}
  explicit setupLock(HANDLE mutex) : mutex_(mutex) {}
  setupLock(setupLock&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
  setupLock(const setupLock&) = delete;
  setupLock& operator=(const setupLock&) = delete;
  setupLock& operator=(setupLock&&) = delete;
  ~setupLock();

 private:
  HANDLE mutex_;
};

// Tries the lock without waiting; an abandoned lock is taken over.
Result<setupLock> lockSetup();

}  // namespace orvx
