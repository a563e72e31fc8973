// What the branded window shows, as plain values: texts per state and stage, the layout-unit
// arithmetic, the progress bar geometry and the logo compositing. No Windows types here, so
// all of it is tested natively; the Windows side only draws what these functions return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvx {

// The client area in layout units (one unit is one pixel at 96 dpi).
inline constexpr std::int64_t kCanvasWidth = 860;
inline constexpr std::int64_t kCanvasHeight = 584;

// A rectangle in device pixels, laid out like the platform's RECT.
struct winRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// Layout units to pixels: v × scale + 0.5, truncated toward zero.
std::int32_t px(double scale, std::int64_t v);
// The box x, y, w, h in pixels; right and bottom come from x + w and y + h, each rounded once.
winRect rect(double scale, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
// 0xRRGGBB to the platform colour value 0x00BBGGRR.
std::uint32_t rgb(std::uint32_t colour);

// The scale the window opens with: dpi / 96, bounded by the work area less room for the frame
// (48 × 88), never below 0.5.
double windowScale(std::uint32_t dpi, std::int64_t workWidth, std::int64_t workHeight);
// The scale `layout` derives from a client size: the smaller of the two axis ratios.
double clientScale(std::int64_t width, std::int64_t height);

enum class viewState { idle, busy, failure };

// The status text of a progress stage.
std::string_view stageText(std::int64_t stage);
// The checklist step (0 to 3) a stage belongs to.
int stageStep(std::int64_t stage);

std::string_view headingText(viewState state);
std::string_view subheadingText(viewState state, bool preview);
// The line under the card; while busy at stage 3 with a known percent it carries the percent.
std::string statusText(viewState state, std::int64_t stage, std::int64_t percent);
std::string_view noteText(bool installed);
std::string_view primaryCaption(viewState state, bool installed);
std::string_view secondaryCaption(viewState state);
std::string_view windowTitle(bool preview);

// The gold bar over the progress track while busy, in layout units on the track's row.
struct progressSegment {
  std::int64_t x = 0;
  std::int64_t width = 0;  // 0: nothing is drawn
};
progressSegment progressBar(std::int64_t stage, std::int64_t percent, std::int64_t ticks);

// The sidebar colour the logo is composited over: #111419.
inline constexpr std::uint32_t kSidebarColour = 0x111419;

// One logo pixel given as 16-bit premultiplied channels (0 to 65535), composited over the
// sidebar colour: blue, green, red, 255.
struct bgraPixel {
  std::uint8_t b, g, r, a;
};
bgraPixel compositeOverSidebar(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
// A decoded image of 8-bit straight (not premultiplied) BGRA pixels, rows from the top, turned
// into opaque BGRA bytes ready for drawing without blending.
std::vector<std::uint8_t> compositeLogo(const std::uint8_t* bgra, std::size_t pixelCount);

}  // namespace orvx
