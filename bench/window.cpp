// The window's drawing costs: a full text frame (every cell different from
// the frame before) and a 1024 x 768 picture frame, each rendered to pixels
// and then scaled into a 1280 x 960 window surface as the window host does;
// and the scale alone of a full text frame into windows of several sizes
// (sharp where a whole multiple fits, area-filtered otherwise).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <string>

#include "frontend/common/fit.h"
#include "frontend/common/font.h"
#include "frontend/common/scale.h"
#include "frontend/common/screen_image.h"
#include "machine/pc.h"

namespace {

class NullHost : public machine::Host {
 public:
  uint32_t Ticks() override { return 0; }
  void Idle(machine::Pc&) override {}
  void Sleep(machine::Pc&, uint32_t) override {}
};

frontend::Font BenchFont() {
  std::string error;
  if (auto font = frontend::LoadFont(error)) return *font;
  frontend::Font f;  // without the packages: any bits
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < frontend::kGlyphRows; ++y) f.glyphs[size_t(c)][size_t(y)] = uint8_t(c * 7 + y * 13);
  return f;
}

// Scales the image into a window-sized surface as the host does.
void Scale(const frontend::Image& image, SDL_Surface* window) {
  const frontend::Box b = frontend::FitImage(image.width, image.height, window->w, window->h);
  frontend::ScaleInto(image, b, b, static_cast<uint32_t*>(window->pixels), window->pitch / 4);
}

void BM_TextFrame(benchmark::State& state) {
  const frontend::Font font = BenchFont();
  NullHost host;
  machine::Pc pc({}, host);
  SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_RGB888);
  frontend::Image image;
  frontend::TextView shown = frontend::ViewOf(pc, 0);
  frontend::RenderText(shown, font, image);
  int round = 0;
  for (auto _ : state) {
    // Every cell changes: the worst case of a frame.
    ++round;
    for (uint16_t i = 0; i < 2000; ++i)
      pc.memory.Write16(0xB800, uint16_t(2 * i), uint16_t((i + round) * 0x0101 | 0x80));
    frontend::TextView view = frontend::ViewOf(pc, 0);
    frontend::RenderText(view, font, image, &shown);
    if (state.range(0)) Scale(image, window);
    shown = std::move(view);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  SDL_FreeSurface(window);
  state.SetLabel(state.range(0) ? "rendered and scaled to 1280 x 960" : "rendered, 720 x 400");
}
BENCHMARK(BM_TextFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PictureFrame(benchmark::State& state) {
  NullHost host;
  machine::Pc pc({}, host);
  machine::GraphicsModeInfo mode;
  mode.kitMode = 27;
  mode.biosMode = 0x38;
  mode.width = 1024;
  mode.height = 768;
  mode.colours = 256;
  pc.video.SetGraphicsMode(mode);
  for (size_t i = 0; i < pc.video.Pixels().size(); ++i) pc.video.Pixels()[i] = uint8_t(i * 31 / 7);
  for (int i = 0; i < 256; ++i) pc.video.Palette()[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_RGB888);
  frontend::Image image;
  for (auto _ : state) {
    frontend::RenderGraphics(pc.video, frontend::Monitor::kColour, image);
    if (state.range(0)) Scale(image, window);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  SDL_FreeSurface(window);
  state.SetLabel(state.range(0) ? "rendered and scaled to 1280 x 960" : "rendered, 1024 x 768");
}
BENCHMARK(BM_PictureFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TextScale(benchmark::State& state) {
  const frontend::Font font = BenchFont();
  NullHost host;
  machine::Pc pc({}, host);
  for (uint16_t i = 0; i < 2000; ++i) pc.memory.Write16(0xB800, uint16_t(2 * i), uint16_t(i * 0x0101 & 0x7FFF));
  frontend::Image image;
  frontend::RenderText(frontend::ViewOf(pc, 0), font, image);
  const int w = int(state.range(0)), h = int(state.range(1));
  SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
  for (auto _ : state) {
    Scale(image, window);
    benchmark::DoNotOptimize(window->pixels);
  }
  const frontend::Box b = frontend::FitImage(image.width, image.height, w, h);
  state.SetLabel("720 x 400 to " + std::to_string(b.width) + " x " + std::to_string(b.height));
  SDL_FreeSurface(window);
}
BENCHMARK(BM_TextScale)
    ->Args({640, 480})
    ->Args({1280, 960})
    ->Args({1600, 1200})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

// A blink phase of the cursor while the program waits: its cell drawn again
// and scaled into the window, the other cells untouched.
void BM_CursorBlink(benchmark::State& state) {
  const frontend::Font font = BenchFont();
  NullHost host;
  machine::Pc pc({}, host);
  for (uint16_t i = 0; i < 2000; ++i) pc.memory.Write16(0xB800, uint16_t(2 * i), uint16_t(i * 0x0101 & 0x7FFF));
  pc.video.SetCursorShape(6, 7);
  SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_RGB888);
  frontend::Image image;
  frontend::TextView view = frontend::ViewOf(pc, 0);
  frontend::RenderText(view, font, image);
  const frontend::Box b = frontend::FitImage(image.width, image.height, window->w, window->h);
  uint64_t ms = 0;
  for (auto _ : state) {
    ms += frontend::kCursorBlinkHalfMs;
    const frontend::Damage d = frontend::RenderBlinkPhases(view, font, image, ms);
    const frontend::Box r = frontend::WindowPixelsOf(b, image.width, image.height, d);
    frontend::ScaleInto(image, b, r, static_cast<uint32_t*>(window->pixels), window->pitch / 4);
    benchmark::DoNotOptimize(window->pixels);
  }
  SDL_FreeSurface(window);
  state.SetLabel("one cell drawn and scaled to 1280 x 960");
}
BENCHMARK(BM_CursorBlink)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
