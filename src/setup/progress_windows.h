// The progress channel between a setup run and the window that shows it: the window's handle
// and the messages posted to it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace orvx {

inline constexpr UINT WM_SETUP_PROGRESS = WM_APP + 201;
inline constexpr UINT WM_SETUP_DONE = WM_APP + 202;

// The window that receives WM_SETUP_PROGRESS; zero means nobody listens.
extern std::atomic<std::uintptr_t> progressWindow;

// Posts WM_SETUP_PROGRESS(stage, percent + 1) to progressWindow when it is set; callers
// without a percent pass -1. A failed post is ignored.
void reportStage(int stage, std::int64_t percent = -1);

}  // namespace orvx
