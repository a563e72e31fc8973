// Drawing primitives of the branded window: brushes, pens and text per call, the font cache,
// the owner-drawn buttons and the embedded logo.
#include <wincodec.h>

#include <algorithm>

#include "base/handle_windows.h"
#include "base/system32_windows.h"
#include "base/wide_windows.h"
#include "ui/ui_windows.h"

namespace orvx::embedded {
extern const unsigned char logoPng[];
extern const std::size_t logoPngSize;
extern const unsigned char logo160[];
extern const std::size_t logo160Size;
extern const unsigned char logo200[];
extern const std::size_t logo200Size;
extern const unsigned char logo240[];
extern const std::size_t logo240Size;
}  // namespace orvx::embedded

namespace orvx {
namespace {

template <typename T>
void releaseCom(T* object) {
  object->Release();
}
template <typename T>
using UniqueCom = UniqueHandle<T*, releaseCom<T>>;

// GUID_WICPixelFormat32bppBGRA, spelled out so that no import library has to provide it.
constexpr GUID kPixelFormatBgra = {
    0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};

using createImagingFactory = HRESULT WINAPI(UINT, IWICImagingFactory**);

Error comError(HRESULT hr) {
  return Error::windows(static_cast<std::uint32_t>(hr));
}

// The logo as built in for the usual scales (1, 1.25, 1.5): `edge` pixels square, composited
// over the sidebar colour, 24-bit rows from the top (resources/art/prescale.sh).
struct readyLogoImage {
  std::int32_t edge;
  const unsigned char* pixels;
  std::size_t size;
};
const readyLogoImage kReadyLogos[] = {
    {160, embedded::logo160, embedded::logo160Size},
    {200, embedded::logo200, embedded::logo200Size},
    {240, embedded::logo240, embedded::logo240Size},
};

struct buttonColours {
  std::uint32_t fill, border, caption;
};

buttonColours buttonLook(bool primary, UINT itemState) {
  if (itemState & ODS_DISABLED) return {0x464133, 0x61543D, 0xBBAE95};
  const bool pressed = (itemState & ODS_SELECTED) != 0;
  if (primary) return {pressed ? 0xBA944Fu : 0xD6B16Bu, 0xE6C387, 0x1E1C18};
  return {pressed ? 0x3A4250u : 0x282E38u, 0x434B59, 0xC9CDD5};
}

}  // namespace

void rectFill(HDC dc, const RECT& r, std::uint32_t c) {
  if (!RectVisible(dc, &r)) return;
  UniqueGdiObject brush(CreateSolidBrush(rgb(c)));
  FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

RECT brandUI::rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) const {
  const winRect r = orvx::rect(scale, x, y, w, h);
  return {r.Left, r.Top, r.Right, r.Bottom};
}

void brandUI::round(HDC dc, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                    std::int64_t r, std::uint32_t fill, std::uint32_t border) {
  // Outside the area being repainted: no brush and pen to make (see `text`).
  if (const RECT box = rect(x, y, w, h); !RectVisible(dc, &box)) return;
  UniqueGdiObject brush(CreateSolidBrush(rgb(fill)));
  UniqueGdiObject pen(CreatePen(PS_SOLID, 1, rgb(border)));
  SelectedObject brushScope(dc, brush.get());
  SelectedObject penScope(dc, pen.get());
  RoundRect(dc, px(x), px(y), px(x + w), px(y + h), px(2 * r), px(2 * r));
}

void brandUI::line(HDC dc, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                   std::uint32_t c) {
  const RECT span = {px(std::min(x1, x2)), px(std::min(y1, y2)), px(std::max(x1, x2)) + 1,
                     px(std::max(y1, y2)) + 1};
  if (!RectVisible(dc, &span)) return;
  UniqueGdiObject pen(CreatePen(PS_SOLID, 1, rgb(c)));
  SelectedObject penScope(dc, pen.get());
  MoveToEx(dc, px(x1), px(y1), nullptr);
  LineTo(dc, px(x2), px(y2));
}

HFONT brandUI::font(std::int64_t size, std::int64_t weight) {
  const fontKey key{size, weight};
  if (auto found = fonts.find(key); found != fonts.end() && found->second != nullptr) {
    return found->second;
  }
  HFONT created = CreateFontW(-px(size), 0, 0, 0, static_cast<int>(weight), FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
  fonts[key] = created;
  return created;
}

void brandUI::clearFonts() {
  for (auto& [key, handle] : fonts) {
    if (handle != nullptr) DeleteObject(handle);
  }
  fonts.clear();
  domainSize = 0;  // measured again in the new fonts
}

void brandUI::text(HDC dc, std::string_view s, std::int64_t x, std::int64_t y, std::int64_t w,
                   std::int64_t h, std::int64_t size, std::int64_t weight, std::uint32_t c,
                   UINT format) {
  RECT box = rect(x, y, w, h);
  // A box outside the area being repainted (the progress strip every 80 ms) is skipped before
  // its font is selected: under Wine, cycling through the scene's dozen fonts re-creates their
  // FreeType faces on every paint.
  if (!RectVisible(dc, &box)) return;
  Result<std::wstring> wideText = wide(s);
  if (wideText.error) return;
  SelectedObject fontScope(dc, font(size, weight));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, rgb(c));
  DrawTextW(dc, wideText.value.c_str(), -1, &box, format | DT_NOPREFIX);
}

std::int64_t brandUI::fittingSize(HDC dc, std::string_view s, std::int64_t w, std::int64_t size,
                                  std::int64_t smallest, std::int64_t weight) {
  Result<std::wstring> wideText = wide(s);
  if (wideText.error) return smallest;
  const int room = px(w);
  const auto width = [&](std::int64_t candidate) -> std::int64_t {
    SelectedObject fontScope(dc, font(candidate, weight));
    SIZE extent = {};
    if (!GetTextExtentPoint32W(dc, wideText.value.c_str(),
                               static_cast<int>(wideText.value.size()), &extent)) {
      return room + 1;
    }
    return extent.cx;
  };
  // The width grows about in step with the size: start from the size the full-size width
  // suggests, then go down one unit at a time. Each size tried is a font realised, so the
  // sizes tried and not taken are deleted again.
  std::int64_t fitted = size;
  if (const std::int64_t full = width(size); full > room) {
    fitted = std::clamp<std::int64_t>(size * room / full, smallest, size - 1);
    while (fitted > smallest && width(fitted) > room) --fitted;
  }
  for (std::int64_t tried = fitted + 1; tried <= size; ++tried) {
    if (auto found = fonts.find(fontKey{tried, weight}); found != fonts.end()) {
      if (found->second != nullptr) DeleteObject(found->second);
      fonts.erase(found);
    }
  }
  return fitted;
}

void brandUI::checkMark(HDC dc, std::int64_t x, std::int64_t y, std::uint32_t c) {
  if (const RECT box = rect(x, y, 29, 29); !RectVisible(dc, &box)) return;
  // Drawn, not typed: a font without U+2713 would show an empty box, and on Windows the glyph
  // comes only through font linking.
  LOGBRUSH brush = {BS_SOLID, rgb(c), 0};
  UniqueGdiObject pen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                   static_cast<DWORD>(std::max(1, px(2))), &brush, 0, nullptr));
  SelectedObject penScope(dc, pen.get());
  const POINT stroke[] = {
      {px(x + 9), px(y + 15)},
      {px(x + 13), px(y + 19)},
      {px(x + 20), px(y + 10)},
  };
  Polyline(dc, stroke, 3);
}

void brandUI::drawButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT box = item.rcItem;
  rectFill(dc, box, 0x181B22);  // the rounded corners show the window background

  const buttonColours look = buttonLook(item.CtlID == kPrimaryId, item.itemState);
  {
    UniqueGdiObject brush(CreateSolidBrush(rgb(look.fill)));
    UniqueGdiObject pen(CreatePen(PS_SOLID, 1, rgb(look.border)));
    SelectedObject brushScope(dc, brush.get());
    SelectedObject penScope(dc, pen.get());
    RoundRect(dc, box.left, box.top, box.right, box.bottom, px(18), px(18));
  }
  {
    SelectedObject fontScope(dc, font(16, 600));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, rgb(look.caption));
    wchar_t caption[160] = {};
    GetWindowTextW(item.hwndItem, caption, 160);
    DrawTextW(dc, caption, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_DISABLED)) {
    const int e = px(5);
    RECT focus = {box.left + e, box.top + e, box.right - e, box.bottom - e};
    DrawFocusRect(dc, &focus);
  }
}

Error brandUI::loadLogo() {
  // The imaging library is not a KnownDLL: it comes from System32 only.
  static createImagingFactory* const createFactory =
      system32Function<createImagingFactory>(L"windowscodecs.dll", "WICCreateImagingFactory_Proxy");
  if (createFactory == nullptr) return Error::windows(ERROR_MOD_NOT_FOUND);

  UniqueCom<IWICImagingFactory> factory;
  HRESULT hr = createFactory(WINCODEC_SDK_VERSION, factory.put());
  if (FAILED(hr)) return comError(hr);
  UniqueCom<IWICStream> stream;
  hr = factory.get()->CreateStream(stream.put());
  if (FAILED(hr)) return comError(hr);
  hr = stream.get()->InitializeFromMemory(const_cast<BYTE*>(embedded::logoPng),
                                          static_cast<DWORD>(embedded::logoPngSize));
  if (FAILED(hr)) return comError(hr);
  UniqueCom<IWICBitmapDecoder> decoder;
  hr = factory.get()->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.put());
  if (FAILED(hr)) return comError(hr);
  UniqueCom<IWICBitmapFrameDecode> frame;
  hr = decoder.get()->GetFrame(0, frame.put());
  if (FAILED(hr)) return comError(hr);
  UniqueCom<IWICFormatConverter> converter;
  hr = factory.get()->CreateFormatConverter(converter.put());
  if (FAILED(hr)) return comError(hr);
  hr = converter.get()->Initialize(frame.get(), kPixelFormatBgra, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return comError(hr);
  UINT width = 0;
  UINT height = 0;
  hr = converter.get()->GetSize(&width, &height);
  if (FAILED(hr)) return comError(hr);
  std::vector<std::uint8_t> straight(static_cast<std::size_t>(width) * height * 4);
  hr = converter.get()->CopyPixels(nullptr, width * 4, static_cast<UINT>(straight.size()),
                                   straight.data());
  if (FAILED(hr)) return comError(hr);

  logo = compositeLogo(straight.data(), static_cast<std::size_t>(width) * height);
  logoW = static_cast<std::int32_t>(width);
  logoH = static_cast<std::int32_t>(height);
  return Error();
}

const std::uint8_t* brandUI::readyLogo() const {
  const std::int32_t edge = px(160);
  for (const readyLogoImage& image : kReadyLogos) {
    if (image.edge == edge && image.size == static_cast<std::size_t>(edge) * edge * 3) {
      return image.pixels;
    }
  }
  return nullptr;
}

void brandUI::paintLogo(HDC dc) {
  const RECT box = rect(46, 65, 160, 160);
  if (!RectVisible(dc, &box)) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biCompression = BI_RGB;
  // At the usual scales the logo is copied as built in: no decoding, no stretching.
  if (const std::uint8_t* ready = readyLogo()) {
    const std::int32_t edge = px(160);
    info.bmiHeader.biWidth = edge;
    info.bmiHeader.biHeight = -edge;  // rows from the top
    info.bmiHeader.biBitCount = 24;
    SetDIBitsToDevice(dc, px(46), px(65), edge, edge, 0, 0, 0, edge, ready, &info,
                      DIB_RGB_COLORS);
    return;
  }
  // Any other scale (a small screen, a dpi of its own) stretches the decoded PNG; it is
  // decoded at the first such paint when the window opened at a usual scale.
  if (logo.empty() && loadLogo()) return;
  info.bmiHeader.biWidth = logoW;
  info.bmiHeader.biHeight = -logoH;  // rows from the top
  info.bmiHeader.biBitCount = 32;
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, px(46), px(65), px(160), px(160), 0, 0, logoW, logoH, logo.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace orvx
