#include "ui/presentation.h"

#include <gtest/gtest.h>

namespace orvx {
namespace {

TEST(Units, PixelsRoundHalvesUpAndRectEdgesRoundOnce) {
  struct Case {
    double scale;
    std::int64_t units;
    std::int32_t pixels;
  } cases[] = {
      {1.25, 5, 6}, {1.25, 18, 23},  {1.25, 160, 200}, {0.5, 1, 1},
      {0.5, 3, 2},  {1.0, 860, 860}, {1.5, 860, 1290}, {1.5, 584, 876},
  };
  for (const Case& c : cases)
    EXPECT_EQ(px(c.scale, c.units), c.pixels) << c.scale << " " << c.units;

  // The right edge is px(822), not px(286) + px(536).
  const winRect r = rect(1.1, 286, 428, 536, 4);
  EXPECT_EQ(r.Left, 315);
  EXPECT_EQ(r.Top, 471);
  EXPECT_EQ(r.Right, 904);
  EXPECT_EQ(r.Bottom, 475);
}

TEST(Units, RgbSwapsRedAndBlue) {
  EXPECT_EQ(rgb(0xD6B16B), 0x006BB1D6u);
  EXPECT_EQ(rgb(0x111419), 0x00191411u);
}

TEST(Units, WindowScaleFollowsDpiAndWorkArea) {
  struct Case {
    std::uint32_t dpi;
    std::int64_t width, height;
    double scale;
    std::int32_t clientWidth, clientHeight;
  } cases[] = {
      {96, 1920, 1040, 1.0, 860, 584},
      {144, 1920, 1040, 1.5, 1290, 876},             // the dpi bound wins
      {96, 1024, 600, 512.0 / 584.0, 754, 512},      // the height bound wins
      {192, 1200, 2000, 1152.0 / 860.0, 1152, 782},  // the width bound wins
      {96, 300, 200, 0.5, 430, 292},                 // never below 0.5
  };
  for (const Case& c : cases) {
    const double scale = windowScale(c.dpi, c.width, c.height);
    EXPECT_DOUBLE_EQ(scale, c.scale) << c.dpi << " " << c.width << "x" << c.height;
    EXPECT_EQ(px(scale, kCanvasWidth), c.clientWidth);
    EXPECT_EQ(px(scale, kCanvasHeight), c.clientHeight);
    // Laying out the resulting client area keeps the scale it was made with.
    EXPECT_NEAR(clientScale(c.clientWidth, c.clientHeight), scale, 0.002);
  }
}

TEST(Presentation, StagesMapToTextsAndChecklistSteps) {
  struct Case {
    std::int64_t stage;
    std::string_view text;
    int step;
  } cases[] = {
      {-1, "Всё необходимое настроится автоматически", 0},
      {0, "Всё необходимое настроится автоматически", 0},
      {1, "Подтвердите разрешение в окне Windows", 0},
      {2, "Проверяем установленную программу", 0},
      {3, "Скачиваем официальный RustDesk", 0},
      {4, "Проверяем SHA-256 установщика", 0},
      {5, "Устанавливаем RustDesk", 1},
      {6, "Ожидаем готовности службы", 1},
      {7, "Применяем настройки сервера ORVX", 2},
      {8, "Открываем окно с ID и паролем", 3},
      {9, "Окно RustDesk открыто", 3},
      {10, "Всё необходимое настроится автоматически", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stageText(c.stage), c.text) << c.stage;
    EXPECT_EQ(stageStep(c.stage), c.step) << c.stage;
  }
}

TEST(Presentation, StatusLineCarriesThePercentOnlyWhileDownloading) {
  EXPECT_EQ(statusText(viewState::busy, 3, 50), "Скачиваем официальный RustDesk · 50%");
  EXPECT_EQ(statusText(viewState::busy, 3, 0), "Скачиваем официальный RustDesk · 0%");
  EXPECT_EQ(statusText(viewState::busy, 3, -1), "Скачиваем официальный RustDesk");
  EXPECT_EQ(statusText(viewState::busy, 5, 40), "Устанавливаем RustDesk");
  EXPECT_EQ(statusText(viewState::idle, 3, 50), "Без ручного ввода адреса сервера и ключа");
  EXPECT_EQ(statusText(viewState::failure, 3, 50), "Подробности сохранены в журнале настройки");
}

TEST(Presentation, PreviewChangesOnlyTheSubheadingAndTitle) {
  for (viewState state : {viewState::idle, viewState::busy, viewState::failure}) {
    EXPECT_EQ(subheadingText(state, true), "Предпросмотр оформления. Установка не выполняется.");
    EXPECT_NE(subheadingText(state, false), subheadingText(state, true));
  }
  EXPECT_EQ(headingText(viewState::failure), "Нужна небольшая проверка");
  EXPECT_EQ(windowTitle(true), "ORVX Support — предпросмотр");
  EXPECT_EQ(windowTitle(false), "ORVX Support");
  EXPECT_EQ(primaryCaption(viewState::idle, true), "Открыть поддержку");
  EXPECT_EQ(primaryCaption(viewState::idle, false), "Начать настройку");
}

TEST(Presentation, ProgressBarIsDeterminateOnlyAtStageThreeWithAPercent) {
  struct Case {
    std::int64_t stage, percent, ticks;
    progressSegment bar;
  } cases[] = {
      {3, 50, 7, {286, 268}},        {3, 100, 0, {286, 536}}, {3, 0, 0, {286, 0}},
      {3, 1, 0, {286, 5}},           {3, -1, 0, {286, 110}},  {5, 40, 2, {302, 110}},
      {2, -1, 53, {286 + 424, 110}},  // the furthest the segment goes: its end at 820
      {2, -1, 54, {286 + 6, 110}},
  };
  for (const Case& c : cases) {
    const progressSegment bar = progressBar(c.stage, c.percent, c.ticks);
    EXPECT_EQ(bar.x, c.bar.x) << c.stage << " " << c.percent << " " << c.ticks;
    EXPECT_EQ(bar.width, c.bar.width) << c.stage << " " << c.percent << " " << c.ticks;
  }
}

TEST(Logo, CompositingOverTheSidebarIsExactAtBothEnds) {
  const std::uint8_t pixels[] = {
      0x6B, 0xB1, 0xD6, 0,                           // transparent gold: the sidebar colour exactly
      0xFF, 0xFF, 0xFF, 0,                           // transparent white: the same
      0x6B, 0xB1, 0xD6, 255,                         // opaque gold keeps its colour
      0x00, 0x00, 0x00, 255,                         // opaque black stays black
      0xFF, 0xFF, 0xFF, 255, 0xFF, 0xFF, 0xFF, 128,  // half white over the sidebar
  };
  const std::vector<std::uint8_t> out = compositeLogo(pixels, 6);
  const std::vector<std::uint8_t> expected = {
      25, 20, 17, 255, 25,  20,  17,  255, 0x6B, 0xB1, 0xD6, 255,
      0,  0,  0,  255, 255, 255, 255, 255, 140,  138,  136,  255,
  };
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace orvx
