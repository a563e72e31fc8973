// The scene of the branded window, painted in full on every WM_PAINT.
#include "base/format.h"
#include "setup/config.h"
#include "ui/ui_windows.h"

namespace orvx {
namespace {

// Alignment codes of the scene (text adds DT_NOPREFIX to each).
constexpr UINT kLeft = 0;
constexpr UINT kCentre = DT_CENTER;
constexpr UINT kRight = DT_RIGHT;
constexpr UINT kWrap = DT_WORDBREAK;
constexpr UINT kCentreWrap = DT_CENTER | DT_WORDBREAK;
constexpr UINT kMiddleLeft = DT_VCENTER | DT_SINGLELINE;
constexpr UINT kMiddleCentre = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

struct stepLook {
  std::uint32_t fill, border, marker, label;
};

constexpr std::string_view kIdleTitles[] = {
    "Запустите помощник",
    "Сообщите ID и временный пароль",
    "Получите помощь на своём экране",
};
constexpr std::string_view kIdleDescriptions[] = {
    "Программа и сервер настроятся автоматически.",
    "Их вы увидите в открывшемся окне RustDesk.",
    "Передавайте данные только поддержке ORVX.",
};
constexpr std::string_view kChecklist[] = {
    "Подготовка программы",
    "Установка и запуск службы",
    "Настройка сервера ORVX",
    "Открытие окна с ID и паролем",
};

}  // namespace

void brandUI::paint(HDC dc, int left, int top, int right, int bottom) {
  const viewState view = state();

  rectFill(dc, RECT{left, top, right, bottom}, 0x181B22);

  // Sidebar.
  const RECT sidebar = rect(0, 0, 252, 584);
  rectFill(dc, sidebar, 0x111419);
  line(dc, 251, 0, 251, 584, 0x303037);
  for (std::int64_t i = 0; i < 5; ++i) line(dc, 22 + 18 * i, 22, 230, 230 - 18 * i, 0x1C2026);
  paintLogo(dc);
  text(dc, "OR VX", 34, 248, 184, 46, 36, 700, 0xF1E5CD, kCentre);
  text(dc, "S U P P O R T", 30, 299, 192, 26, 15, 600, 0xD6B16B, kCentre);
  line(dc, 94, 345, 158, 345, 0x665639);
  text(dc, "Ваш путь\nобратно в игру.", 28, 373, 196, 65, 22, 500, 0xC8C9CD, kCentreWrap);
  text(dc, "УДАЛЁННАЯ ПОМОЩЬ", 24, 491, 204, 22, 11, 500, 0x7C838E, kCentre);
  // The support domain is a build-time text of any length. It keeps to its box (24, 522,
  // 204 × 28, less 2 units each side against glyph overhang): the font gets smaller one unit at
  // a time down to 12 (70 % of 17), a little lower to keep the line's middle; below that the
  // text ends in an ellipsis. The size is measured once per scale.
  if (domainSize == 0) domainSize = fittingSize(dc, config::supportDomain(), 200, 17, 12, 600);
  const std::int64_t drop = (17 - domainSize) / 2;
  text(dc, config::supportDomain(), 26, 522 + drop, 200, 28 - drop, domainSize, 600, 0xD6B16B,
       kCentre | DT_SINGLELINE | DT_END_ELLIPSIS);

  // Content.
  text(dc, "OR VX  /  ТЕХНИЧЕСКАЯ ПОДДЕРЖКА", 286, 42, 536, 24, 12, 600, 0xD6B16B, kLeft);
  text(dc, headingText(view), 284, 78, 546, 45, 30, 600, 0xF2F0EB, kLeft);
  text(dc, subheadingText(view, preview), 286, 126, 538, 34, 14, 400, 0xA4A9B3, kWrap);

  round(dc, 286, 174, 536, 202, 14, 0x20242C, 0x30353F);
  if (view == viewState::failure) {
    text(dc, "Не удалось завершить запуск", 308, 196, 490, 28, 18, 600, 0xF0B589, kLeft);
    text(dc, failure, 308, 237, 488, 116, 14, 400, 0xD0D1D5, kWrap);
  } else if (view == viewState::busy) {
    const int current = stageStep(stage);
    for (int i = 0; i < 4; ++i) {
      const stepLook look = i < current    ? stepLook{0x233C35, 0x396252, 0x9DCDB9, 0xEBE6DB}
                            : i == current ? stepLook{0x4A3E2B, 0x897045, 0xE7C989, 0xEBE6DB}
                                           : stepLook{0x282D36, 0x3A414C, 0x868E9B, 0x9299A6};
      const std::int64_t y = kStepTop + kStepPitch * i;
      round(dc, kStepLeft, y, 29, 29, 14, look.fill, look.border);
      if (i < current) {
        checkMark(dc, kStepLeft, y, look.marker);
      } else {
        text(dc, std::to_string(i + 1), kStepLeft, y, 29, 29, 14, 600, look.marker, kMiddleCentre);
      }
      text(dc, kChecklist[i], 353, y + 1, 442, 28, 16, 500, look.label, kMiddleLeft);
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      round(dc, 309, 197 + 60 * i, 31, 31, 15, 0x373125, 0x69593B);
      text(dc, std::to_string(i + 1), 309, 197 + 60 * i, 31, 31, 14, 600, 0xE0BE79, kMiddleCentre);
      text(dc, kIdleTitles[i], 354, 192 + 60 * i, 450, 26, 16, 600, 0xE8E6E1, kLeft);
      text(dc, kIdleDescriptions[i], 354, 219 + 60 * i, 450, 22, 13, 400, 0x9DA5B1, kLeft);
    }
  }

  text(dc, statusText(view, stage, percent), kStatusLeft, kStatusTop, kStatusWidth, kStatusHeight,
       14, 500, 0xD8C39B, kLeft);
  round(dc, 286, 428, 536, 4, 2, 0x30353D, 0x30353D);
  if (view == viewState::busy) {
    const progressSegment bar = progressBar(stage, percent, ticks);
    if (bar.width > 0) round(dc, bar.x, 428, bar.width, 4, 2, 0xD6B16B, 0xD6B16B);
  }
  text(dc, noteText(installed), 286, 451, 536, 41, 13, 400, 0x939BA8, kWrap);
  text(dc, "На базе официального RustDesk", 286, 561, 375, 19, 11, 400, 0x707988, kLeft);
  text(dc, format("v%s", config::kVersion), 745, 561, 76, 19, 11, 400, 0x707988, kRight);
}

}  // namespace orvx
