#include "ui/presentation.h"

#include <algorithm>

#include "base/format.h"

namespace orvx {

std::int32_t px(double scale, std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<double>(v) * scale + 0.5);
}

winRect rect(double scale, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return {px(scale, x), px(scale, y), px(scale, x + w), px(scale, y + h)};
}

std::uint32_t rgb(std::uint32_t colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

double windowScale(std::uint32_t dpi, std::int64_t workWidth, std::int64_t workHeight) {
  const double byDpi = static_cast<double>(dpi) / 96.0;
  const double byWidth = static_cast<double>(workWidth - 48) / static_cast<double>(kCanvasWidth);
  const double byHeight = static_cast<double>(workHeight - 88) / static_cast<double>(kCanvasHeight);
  return std::max(0.5, std::min({byDpi, byWidth, byHeight}));
}

double clientScale(std::int64_t width, std::int64_t height) {
  return std::min(static_cast<double>(width) / static_cast<double>(kCanvasWidth),
                  static_cast<double>(height) / static_cast<double>(kCanvasHeight));
}

std::string_view stageText(std::int64_t stage) {
  switch (stage) {
    case 1:
      return "Подтвердите разрешение в окне Windows";
    case 2:
      return "Проверяем установленную программу";
    case 3:
      return "Скачиваем официальный RustDesk";
    case 4:
      return "Проверяем SHA-256 установщика";
    case 5:
      return "Устанавливаем RustDesk";
    case 6:
      return "Ожидаем готовности службы";
    case 7:
      return "Применяем настройки сервера ORVX";
    case 8:
      return "Открываем окно с ID и паролем";
    case 9:
      return "Окно RustDesk открыто";
    default:
      return "Всё необходимое настроится автоматически";
  }
}

int stageStep(std::int64_t stage) {
  if (stage <= 4) return 0;
  if (stage <= 6) return 1;
  if (stage == 7) return 2;
  return 3;
}

std::string_view headingText(viewState state) {
  switch (state) {
    case viewState::failure:
      return "Нужна небольшая проверка";
    case viewState::busy:
      return "Готовим поддержку";
    case viewState::idle:
      break;
  }
  return "Поможем войти в игру";
}

std::string_view subheadingText(viewState state, bool preview) {
  if (preview) return "Предпросмотр оформления. Установка не выполняется.";
  switch (state) {
    case viewState::failure:
      return "Настройку можно повторить. Удалять RustDesk не нужно.";
    case viewState::busy:
      return "После настройки окно RustDesk откроется автоматически.";
    case viewState::idle:
      break;
  }
  return "Установка клиента и помощь с ошибками запуска.";
}

std::string statusText(viewState state, std::int64_t stage, std::int64_t percent) {
  switch (state) {
    case viewState::failure:
      return "Подробности сохранены в журнале настройки";
    case viewState::idle:
      return "Без ручного ввода адреса сервера и ключа";
    case viewState::busy:
      break;
  }
  if (stage == 3 && percent >= 0) return format("%s · %d%%", stageText(stage), percent);
  return std::string(stageText(stage));
}

std::string_view noteText(bool installed) {
  return installed ? "RustDesk остаётся установленным с фоновой службой.\n"
                     "Постоянный пароль помощник не создаёт."
                   : "Устанавливается RustDesk с фоновой службой.\n"
                     "Постоянный пароль помощник не создаёт.";
}

std::string_view primaryCaption(viewState state, bool installed) {
  switch (state) {
    case viewState::busy:
      return "Подготовка…";
    case viewState::failure:
      return "Повторить запуск";
    case viewState::idle:
      break;
  }
  return installed ? "Открыть поддержку" : "Начать настройку";
}

std::string_view secondaryCaption(viewState state) {
  switch (state) {
    case viewState::busy:
      return "Свернуть";
    case viewState::failure:
      return "Открыть журнал";
    case viewState::idle:
      break;
  }
  return "Закрыть";
}

std::string_view windowTitle(bool preview) {
  return preview ? "ORVX Support — предпросмотр" : "ORVX Support";
}

progressSegment progressBar(std::int64_t stage, std::int64_t percent, std::int64_t ticks) {
  constexpr std::int64_t kTrackX = 286;
  constexpr std::int64_t kTrackWidth = 536;
  if (stage == 3 && percent >= 0) return {kTrackX, percent * kTrackWidth / 100};
  // The moving segment: 8 units per animation tick, starting again near the left end so that
  // its 110 units never run past the track.
  return {kTrackX + (ticks * 8) % 426, 110};
}

bgraPixel compositeOverSidebar(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  const std::uint32_t rest = 65535 - a;
  return {static_cast<std::uint8_t>((b + 25 * rest / 255) >> 8),
          static_cast<std::uint8_t>((g + 20 * rest / 255) >> 8),
          static_cast<std::uint8_t>((r + 17 * rest / 255) >> 8), 255};
}

std::vector<std::uint8_t> compositeLogo(const std::uint8_t* bgra, std::size_t pixelCount) {
  std::vector<std::uint8_t> out(pixelCount * 4);
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t* p = bgra + i * 4;
    // 16-bit premultiplied channels, the way an image library widens 8-bit straight colour.
    const std::uint32_t alpha8 = p[3];
    auto widen = [alpha8](std::uint32_t c) { return (c | (c << 8)) * alpha8 / 0xFF; };
    const bgraPixel pixel =
        compositeOverSidebar(widen(p[2]), widen(p[1]), widen(p[0]), alpha8 | (alpha8 << 8));
    out[i * 4 + 0] = pixel.b;
    out[i * 4 + 1] = pixel.g;
    out[i * 4 + 2] = pixel.r;
    out[i * 4 + 3] = pixel.a;
  }
  return out;
}

}  // namespace orvx
