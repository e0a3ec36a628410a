// make_demo FOLDER [ZIP FLOPPY]: writes the demo drive: fractals, plasmas,
// gradients and patterns as GIF 87a/89a and PCX in every layout the kit
// shows (a 24-bit colour photograph among them), a GIF larger than every
// mode, a folder of more than 70 pictures, animations (one with a colour
// table on each frame, as ImageMagick writes them), long host names and a
// folder without pictures. With ZIP and FLOPPY also a ZIP archive of the
// gallery, the animations and some fractals (long names, a folder that only
// appears in paths) and a 1.44 MB FAT12 floppy image of some of the pictures,
// to be mounted as drives.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fat_image.h"
#include "frontend/common/printable.h"
#include "picenc/gif_writer.h"
#include "picenc/pcx_writer.h"

namespace {

namespace fs = std::filesystem;
using picenc::Rgb;

struct Image {
  int w, h;
  std::vector<uint8_t> px;
  uint8_t& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

Image Make(int w, int h) { return {w, h, std::vector<uint8_t>(size_t(w) * size_t(h))}; }

// A smooth cyclic palette of n colours through three phases.
std::vector<Rgb> Rainbow(int n, double phase = 0) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) {
    const double t = 6.2831853 * i / n + phase;
    auto c = [&](double o) { return uint8_t(127.5 + 127.5 * std::sin(t + o)); };
    p.push_back({c(0), c(2.094), c(4.189)});
  }
  return p;
}

std::vector<Rgb> Fire(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    p.push_back({uint8_t(std::min(255.0, 765 * t)), uint8_t(std::clamp(765 * t - 255, 0.0, 255.0)),
                 uint8_t(std::clamp(765 * t - 510, 0.0, 255.0))});
  }
  return p;
}

std::vector<Rgb> Ega16() {
  return {{0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
          {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
          {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
}

Image Mandelbrot(int w, int h, int colours, double cx, double cy, double scale) {
  Image im = Make(w, h);
  const int maxIter = 4 * colours;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::complex<double> c(cx + (x - w / 2.0) * scale / w, cy + (y - h / 2.0) * scale / w), z;
      int i = 0;
      while (i < maxIter && std::norm(z) < 4) z = z * z + c, ++i;
      im.At(x, y) = i == maxIter ? uint8_t(0) : uint8_t(1 + i % (colours - 1));
    }
  return im;
}

Image Julia(int w, int h, int colours, std::complex<double> k) {
  Image im = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::complex<double> z((x - w / 2.0) * 3.0 / w, (y - h / 2.0) * 3.0 / w);
      int i = 0;
      while (i < 3 * colours && std::norm(z) < 4) z = z * z + k, ++i;
      im.At(x, y) = uint8_t(i % colours);
    }
  return im;
}

Image Plasma(int w, int h, int colours, double f) {
  Image im = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = std::sin(x * f / 16) + std::sin(y * f / 11) + std::sin((x + y) * f / 23) +
                       std::sin(std::sqrt(double(x * x + y * y)) * f / 9);
      im.At(x, y) = uint8_t(int((v + 4) / 8 * colours) % colours);
    }
  return im;
}

Image Gradient(int w, int h, int colours) {
  Image im = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.At(x, y) = uint8_t((y * colours / h + ((x ^ y) & 1)) % colours);
  return im;
}

Image Checks(int w, int h, int colours, int size) {
  Image im = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.At(x, y) = uint8_t(((x / size + y / size) % colours + (x * y / 97) % 2) % colours);
  return im;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Gif(const fs::path& path, const Image& im, std::vector<Rgb> pal, bool v89 = false, bool interlaced = false,
         bool local = false) {
  picenc::GifFile f;
  f.version89a = v89;
  f.screenWidth = im.w, f.screenHeight = im.h;
  picenc::GifFrame fr;
  fr.width = im.w, fr.height = im.h;
  fr.pixels = im.px;
  fr.interlaced = interlaced;
  (local ? fr.localTable : f.globalTable) = std::move(pal);
  if (v89) f.comment = "picbrowse demo picture";
  f.frames.push_back(std::move(fr));
  Write(path, picenc::EncodeGif(f));
}

void Pcx(const fs::path& path, const Image& im, int bpp, int planes, std::vector<Rgb> pal, int version = 5) {
  picenc::PcxPicture p;
  p.width = im.w, p.height = im.h, p.bitsPerPixel = bpp, p.planes = planes, p.version = version;
  p.pixels = im.px;
  p.palette = std::move(pal);
  p.cgaBackground = 1;
  Write(path, picenc::EncodePcx(p));
}

// Animations, each looping for ever.

picenc::GifFrame Frame(int left, int top, const Image& im, int delay, int disposal = 1, int transparent = -1) {
  picenc::GifFrame f;
  f.left = left, f.top = top, f.width = im.w, f.height = im.h;
  f.pixels = im.px;
  f.delay = delay, f.disposal = disposal, f.transparent = transparent;
  return f;
}

void Animation(const fs::path& path, int w, int h, std::vector<Rgb> pal, std::vector<picenc::GifFrame> frames) {
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = w, f.screenHeight = h;
  f.globalTable = std::move(pal);
  f.loopCount = 0;
  f.frames = std::move(frames);
  Write(path, picenc::EncodeGif(f));
}

// A five-armed star turning in a 120 x 120 square at the middle of 320 x 200,
// 24 frames a turn of one arm, 20 a second.
void Spinner(const fs::path& path) {
  std::vector<picenc::GifFrame> frames;
  for (int k = 0; k < 24; ++k) {
    Image im = Make(120, 120);
    const double phase = 6.2831853 / 5 * k / 24;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        const double dx = x - 59.5, dy = y - 59.5, r = std::sqrt(dx * dx + dy * dy);
        const double arm = std::cos(5 * (std::atan2(dy, dx) - phase));
        const bool on = r < 57 && r > 8 && arm > 1.4 * r / 57 - 0.6;
        im.At(x, y) = on ? uint8_t(9 + int(r / 12) % 7) : r < 8 ? 15 : 1;
      }
    frames.push_back(Frame(100, 40, im, 5));
  }
  // The first frame brings the blue around the square.
  Image ground = Make(320, 200);
  for (auto& v : ground.px) v = 1;
  frames.insert(frames.begin(), Frame(0, 0, ground, 0, 1));
  frames[0].delay = 1;
  Animation(path, 320, 200, Ega16(), std::move(frames));
}

// A ball bouncing over a sky and a chequered floor: the scene is the first
// image, then each frame is the ball's square alone, its corners transparent,
// put back to the scene under it (disposal 3) before the next.
void Ball(const fs::path& path) {
  std::vector<Rgb> pal(256);
  for (int i = 0; i < 128; ++i) pal[size_t(i)] = {uint8_t(20 + i), uint8_t(60 + i), uint8_t(127 + i)};  // sky
  pal[128] = {40, 110, 40}, pal[129] = {230, 230, 200};                                                 // floor
  for (int i = 0; i < 64; ++i) pal[size_t(160 + i)] = {uint8_t(120 + 2 * i), uint8_t(20 + i / 2), uint8_t(10 + i / 3)};
  Image scene = Make(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      scene.At(x, y) = y < 160 ? uint8_t(y * 127 / 159) : uint8_t(128 + ((x / 20 + (y - 160) / 10) & 1));
  std::vector<picenc::GifFrame> frames = {Frame(0, 0, scene, 4)};
  constexpr int kSize = 28, kFrames = 60, kTransparent = 255;
  for (int k = 0; k < kFrames; ++k) {
    const double t = double(k) / kFrames;
    const int bx = int(std::abs(std::fmod(t * 2 * (320 - kSize), 2.0 * (320 - kSize)) - (320 - kSize)));
    const int by = 160 - kSize - int(110 * std::abs(std::sin(t * 3 * 3.14159265)));
    Image ball = Make(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const double dx = x - 13.5, dy = y - 13.5, r = std::sqrt(dx * dx + dy * dy);
        const double light = std::clamp(1 - std::sqrt((dx + 5) * (dx + 5) + (dy + 5) * (dy + 5)) / 26, 0.0, 1.0);
        ball.At(x, y) = r < 13.5 ? uint8_t(160 + int(light * 63)) : uint8_t(kTransparent);
      }
    frames.push_back(Frame(bx, by, ball, 4, 3, kTransparent));
  }
  Animation(path, 320, 200, std::move(pal), std::move(frames));
}

// A plasma in 256 colours whose colours flow: 16 frames, each the plasma's
// colour numbers moved on by 16.
void PlasmaCycle(const fs::path& path) {
  const Image base = Plasma(320, 200, 256, 1.3);
  std::vector<picenc::GifFrame> frames;
  for (int k = 0; k < 16; ++k) {
    Image im = base;
    for (auto& v : im.px) v = uint8_t(v + 16 * k);
    frames.push_back(Frame(0, 0, im, 8));
  }
  Animation(path, 320, 200, Rainbow(256), std::move(frames));
}

// Bars: the first frame in the global table (a 6 x 6 x 6 colour cube and 40
// greys), then frames whose colours come from tables of their own (reds,
// greens, blues, greys): more colours together than 256, so the page
// palette is quantised from all of them.
void OwnTables(const fs::path& path) {
  std::vector<picenc::GifFrame> frames;
  for (int k = 0; k < 5; ++k) {
    Image im = Make(320, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) im.At(x, y) = uint8_t(k == 0 ? x * 216 / 320 : x / 20);
    auto f = Frame(0, 0, im, 80);
    for (int i = 0; k > 0 && i < 16; ++i) {
      const uint8_t v = uint8_t(i * 17);
      f.localTable.push_back(k == 1 ? Rgb{v, 0, 0} : k == 2 ? Rgb{0, v, 0} : k == 3 ? Rgb{0, 0, v} : Rgb{v, v, v});
    }
    frames.push_back(f);
  }
  std::vector<Rgb> cube;
  for (int i = 0; i < 216; ++i) cube.push_back({uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51)});
  for (int i = 0; i < 40; ++i) cube.push_back({uint8_t(i * 255 / 39), uint8_t(i * 255 / 39), uint8_t(i * 255 / 39)});
  Animation(path, 320, 200, std::move(cube), std::move(frames));
}

// As ImageMagick writes `convert -delay 10 red.png green.png blue.png -loop 0
// anim.gif`: a global table of the first frame's colour and white, and a
// table of its own on every later frame. Here six 160 x 100 frames of
// discs on a ground, each frame in two colours of its own, 25 hundredths each.
void ImageMagickStyle(const fs::path& path) {
  const Rgb grounds[] = {{255, 0, 0}, {255, 160, 0}, {240, 240, 0}, {0, 200, 0}, {0, 80, 255}, {150, 0, 220}};
  picenc::GifFile f;
  f.version89a = true;
  f.screenWidth = 160, f.screenHeight = 100;
  f.loopCount = 0;
  for (int k = 0; k < 6; ++k) {
    Image im = Make(160, 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x) {
        const double dx = x - 20 - 24 * k, dy = y - 50;
        im.At(x, y) = dx * dx + dy * dy < 18 * 18 ? 1 : 0;
      }
    auto fr = Frame(0, 0, im, 25, 0);
    const std::vector<Rgb> table = {grounds[k], {255, 255, 255}};
    (k == 0 ? f.globalTable : fr.localTable) = table;
    f.frames.push_back(fr);
  }
  Write(path, picenc::EncodeGif(f));
}

// A colour photograph as cameras and today's tools save it as PCX: 24 bits
// in three planes, 1024 x 768: a sky, hills, a sun and a lake with noise.
void ColourPhoto(const fs::path& path) {
  constexpr int kW = 1024, kH = 768;
  picenc::PcxPicture p;
  p.width = kW, p.height = kH, p.bitsPerPixel = 8, p.planes = 3;
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525 + 1013904223;
      const double noise = double(int(seed >> 28) - 8);
      const double hill = 430 + 60 * std::sin(x / 150.0) + 25 * std::sin(x / 41.0 + 1);
      const double sun = std::hypot(x - 760.0, y - 170.0);
      double r, g, b;
      if (y < hill && y < 560) {  // sky, brighter at the horizon, and the sun
        const double t = y / hill;
        r = 60 + 150 * t, g = 110 + 110 * t, b = 220 - 20 * t;
        const double glow = std::max(0.0, 1 - sun / 260);
        r += 120 * glow * glow, g += 90 * glow * glow, b -= 60 * glow * glow;
        if (sun < 55) r = 255, g = 240, b = 190;
      } else if (y < 560) {  // hills, shaded by their slope
        const double shade = 0.7 + 0.3 * std::sin(x / 90.0 + y / 60.0);
        r = 50 * shade, g = (110 + (y - hill) / 2) * shade, b = 40 * shade;
      } else {  // the lake, mirroring the sky in waves
        const double t = (y - 560) / 208.0, wave = 12 * std::sin(y / 3.0 + std::sin(x / 25.0) * 2);
        r = 40 + 60 * (1 - t) + wave, g = 90 + 70 * (1 - t) + wave, b = 170 + 40 * (1 - t) + wave;
      }
      for (double v : {r + noise, g + noise, b + noise}) p.pixels.push_back(uint8_t(std::clamp(v, 0.0, 255.0)));
    }
  Write(path, picenc::EncodePcx(p));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A ZIP of files of the demo folder, each under its name in the archive.
bool Zip(const fs::path& path, const std::vector<std::pair<fs::path, std::string>>& files) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const auto& [from, name] : files) {
    const std::string data = Read(from);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(data.size()));
    ok = ok && archive_write_header(a, e) == ARCHIVE_OK &&
         archive_write_data(a, data.data(), data.size()) == la_ssize_t(data.size());
    archive_entry_free(e);
  }
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

bool Archives(const fs::path& root, const fs::path& zip, const fs::path& floppy) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const char* folder : {"GALLERY", "ANIMATE"})
    for (const auto& e : fs::directory_iterator(root / folder))
      files.push_back({e.path(), std::string(folder == std::string("GALLERY") ? "Gallery/" : "Animations/") +
                                     e.path().filename().string()});
  std::sort(files.begin(), files.end());
  files.push_back({root / "FRACTALS/Long Mandelbrot Picture.gif", "Fractals/Long Mandelbrot Picture.gif"});
  files.push_back({root / "FRACTALS/DEEP/SPIRAL.GIF", "Fractals/Deep down/Spiral.gif"});
  files.push_back({root / "FRACTALS/MANDEL.GIF", "Fractals/Mandel.gif"});
  if (!Zip(zip, files)) return false;

  fatimage::Floppy disk("DEMODISK");
  disk.AddFile(0, "WELCOME.GIF", Read(root / "WELCOME.GIF"));
  disk.AddFile(0, "SUNSET.PCX", Read(root / "SUNSET.PCX"));
  uint16_t gif89 = disk.AddDir(0, "GIF89");
  for (const char* name : {"MONO.GIF", "FOUR.GIF", "EGA16.GIF", "WAVES.GIF", "TALL.GIF"})
    disk.AddFile(gif89, name, Read(root / "GIF89" / name));
  uint16_t pcx = disk.AddDir(0, "PCX");
  for (const char* name : {"MONO.PCX", "CGA.PCX", "PLANAR16.PCX", "VGA256.PCX", "DEFAULT.PCX"})
    disk.AddFile(pcx, name, Read(root / "PCX" / name));
  return disk.Save(floppy);
}

// Eight whole 320 x 200 frames at 10 a second: a disc going round over a
// plasma (the benchmark's animation).
void Eight(const fs::path& path) {
  const Image base = Plasma(320, 200, 200, 0.8);
  std::vector<picenc::GifFrame> frames;
  for (int k = 0; k < 8; ++k) {
    Image im = base;
    const double a = 6.2831853 * k / 8;
    const int cx = 160 + int(90 * std::cos(a)), cy = 100 + int(60 * std::sin(a));
    for (int y = cy - 20; y <= cy + 20; ++y)
      for (int x = cx - 20; x <= cx + 20; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 400) im.At(x, y) = uint8_t(200 + k * 7);
    frames.push_back(Frame(0, 0, im, 10));
  }
  auto pal = Rainbow(256);
  for (int i = 200; i < 256; ++i) pal[size_t(i)] = {255, 255, uint8_t(i)};
  Animation(path, 320, 200, std::move(pal), std::move(frames));
}

}  // namespace

int main(int argc, char** argv) {
  // Only paths: an option (or anything beginning with a hyphen) is refused
  // rather than taken for a folder to write into.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' || !argv[i][0]) {
      std::fprintf(stderr, "make_demo: '%s' is not a path\nusage: make_demo FOLDER [ZIP FLOPPY]\n",
                   frontend::Printable(argv[i]).c_str());
      return 2;
    }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_demo FOLDER [ZIP FLOPPY]\n");
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root);
  for (const char* d : {"FRACTALS", "GIF89", "PCX", "GALLERY", "EMPTY", "FRACTALS/DEEP", "ANIMATE"})
    fs::create_directories(root / d);

  Gif(root / "WELCOME.GIF", Plasma(320, 200, 256, 1.0), Rainbow(256));
  Pcx(root / "SUNSET.PCX", Gradient(320, 200, 256), 8, 1, Fire(256));

  Gif(root / "FRACTALS/MANDEL.GIF", Mandelbrot(640, 480, 256, -0.6, 0, 3.2), Rainbow(256));
  Gif(root / "FRACTALS/SEAHORSE.GIF", Mandelbrot(1024, 768, 256, -0.745, 0.11, 0.05), Fire(256), true, true);
  Gif(root / "FRACTALS/JULIA16.GIF", Julia(800, 600, 16, {-0.8, 0.156}), Rainbow(16), true);
  Gif(root / "FRACTALS/Long Mandelbrot Picture.gif", Mandelbrot(320, 200, 64, -0.6, 0, 3.2), Rainbow(64, 1));
  Gif(root / "FRACTALS/DEEP/SPIRAL.GIF", Mandelbrot(640, 400, 256, -0.7435, 0.1314, 0.002), Rainbow(256, 2));

  Gif(root / "GIF89/MONO.GIF", Checks(640, 480, 2, 40), {{0, 0, 0}, {255, 255, 255}}, true);
  Gif(root / "GIF89/FOUR.GIF", Julia(320, 200, 4, {0.285, 0.01}), Rainbow(4), true, true, true);
  Gif(root / "GIF89/EGA16.GIF", Plasma(640, 350, 16, 0.7), Ega16(), true, false, true);
  Gif(root / "GIF89/WAVES.GIF", Plasma(320, 240, 256, 2.0), Rainbow(256, 3), true, true, true);
  Gif(root / "GIF89/TALL.GIF", Julia(320, 480, 128, {-0.4, 0.6}), Fire(128), true, true);
  Gif(root / "GIF89/BIG.GIF", Plasma(1024, 768, 256, 0.4), Rainbow(256, 4), true);
  // Larger than every mode: Auto-detect shows 1024 x 768 of it in 256 colours.
  Gif(root / "GIF89/HUGE.GIF", Plasma(1600, 1200, 256, 0.25), Rainbow(256, 1), true);

  Pcx(root / "PCX/MONO.PCX", Julia(640, 480, 2, {-0.8, 0.156}), 1, 1, {});
  Pcx(root / "PCX/CGA.PCX", Checks(320, 200, 4, 20), 2, 1, {});
  Pcx(root / "PCX/PLANAR16.PCX", Mandelbrot(640, 350, 16, -0.6, 0, 3.2), 1, 4, Ega16());
  Pcx(root / "PCX/VGA256.PCX", Mandelbrot(640, 480, 256, -0.745, 0.11, 0.05), 8, 1, Rainbow(256));
  Pcx(root / "PCX/DEFAULT.PCX", Plasma(320, 200, 16, 1.3), 1, 4, {}, 3);
  Pcx(root / "PCX/sunset gradient.pcx", Gradient(800, 600, 256), 8, 1, Fire(256));
  ColourPhoto(root / "PCX/PHOTO24.PCX");

  // More than fits on one page of the file list.
  for (int i = 0; i < 76; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PIC%03d.%s", i, i % 4 == 3 ? "PCX" : "GIF");
    const int kind = i % 3;
    Image im = kind == 0   ? Plasma(320, 200, 256, 0.5 + i * 0.05)
               : kind == 1 ? Julia(320, 200, 64, std::polar(0.7885, i * 0.083))
                           : Checks(320, 200, 16, 5 + i);
    auto pal = Rainbow(kind == 0 ? 256 : kind == 1 ? 64 : 16, i * 0.1);
    if (i % 4 == 3) Pcx(root / "GALLERY" / name, im, 8, 1, pal);
    else Gif(root / "GALLERY" / name, im, pal, i % 2 == 1, i % 5 == 0);
  }
  Spinner(root / "ANIMATE/SPINNER.GIF");
  Ball(root / "ANIMATE/BALL.GIF");
  PlasmaCycle(root / "ANIMATE/PLASMA.GIF");
  OwnTables(root / "ANIMATE/TABLES.GIF");
  Eight(root / "ANIMATE/EIGHT.GIF");
  ImageMagickStyle(root / "ANIMATE/RGB.GIF");

  std::ofstream(root / "EMPTY/README.TXT") << "No pictures here.\r\n";
  if (argc == 4 && !Archives(root, argv[2], argv[3])) {
    std::fprintf(stderr, "make_demo: cannot write %s and %s\n", argv[2], argv[3]);
    return 1;
  }
  return 0;
}
