#include "gfx/kit.h"

#include <algorithm>
#include <cstring>

#include "gfx/gif_animation.h"
#include "gfx/gif_decoder.h"
#include "gfx/pcx_decoder.h"
#include "gfx/quantiser.h"
#include "gfx/reader.h"
#include "machine/bios_data.h"

namespace gfx {
namespace {

using machine::AdapterKind;

// Kit modes of each PCX colour class, smallest first (mode 5's greys and
// mode 12 are not offered for pictures).
constexpr int16_t kTwoColourModes[] = {6, 15, 11, 17};
constexpr int16_t kFourColourModes[] = {4, 10};
constexpr int16_t kSixteenColourModes[] = {8, 9, 13, 14, 16, 18, 28, 29};
constexpr int16_t kTwoFiftySixColourModes[] = {19, 20, 22, 21, 23, 24, 25, 26, 27};

constexpr int kTextRows = 25;

// Timer counts of a delay in hundredths of a second.
uint64_t DelayCounts(int hundredths) {
  return uint64_t(PlayedDelay(hundredths)) * machine::kTimerCountsPerSecond / 100;
}

bool SameColours(const Palette& image, const Palette& page) {
  return image.count <= page.count &&
         std::equal(image.colours.begin(), image.colours.begin() + image.count, page.colours.begin());
}

// The bytes read from a source, for the bound of the table pass.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(ByteSource& source) : source_(source) {}
  size_t Read(uint8_t* dst, size_t n) override {
    const size_t got = source_.Read(dst, n);
    read_ += got;
    return got;
  }
  bool Seek(uint32_t position) override { return source_.Seek(position); }
  std::optional<uint32_t> Size() override { return source_.Size(); }
  uint64_t BytesRead() const { return read_; }

 private:
  ByteSource& source_;
  uint64_t read_ = 0;
};

// The table pass reads the headers of this many images at most, and stops
// once it has read this many bytes of the file; images past that are drawn
// with their colours mapped to the nearest of the page palette.
constexpr int kScannedImages = 4096;
constexpr uint64_t kScannedBytes = uint64_t(64) << 20;

}  // namespace

// A GIF being shown: the open file, its decoder, and the page as the frames'
// target. When every image uses the first image's colours, the page palette
// is that table (as for a still picture). When tables differ (frames with
// their own tables, or a first image whose own table is not the global one
// where the screen shows through), the page palette comes from all of them,
// read before the first image: their union when it fits the mode, else a
// palette quantised from their colours; each table is then mapped to it.
struct Kit::Playback : FrameTarget {
  Playback(Kit& k, const ModeSpec& spec)
      : kit(k),
        file(k.pc_.files),
        counted(file),
        reader(counted),
        decoder(reader),
        animation(decoder, *this, true),
        mask(uint8_t(spec.colours >= 256 ? 0xFF : spec.colours - 1)),
        colours(std::min(spec.colours, 256)) {}

  // The table pass, after the logical screen; decides the page palette.
  void PlanPalette() {
    const auto& g = kit.pc_.video.Graphics();
    GifImage first;
    int images = 0;
    bool differ = false;
    ColourSet together(colours);
    std::unique_ptr<ColourHistogram> histogram;
    std::vector<uint32_t> stamps;  // the last table each box was counted for
    uint32_t stampNow = 0;
    auto add = [&](const Palette& table) {
      for (int i = 0; i < table.count && !together.Over(); ++i) together.Add(table.colours[size_t(i)]);
      if (!together.Over()) return;
      if (!histogram) {
        // Over the mode's colours: from now on (and for the tables before)
        // the colours are counted for the quantiser, once each a table.
        histogram = std::make_unique<ColourHistogram>();
        stamps.assign(32768, 0);
        const Palette before = together.Colours();
        for (int i = 0; i < before.count; ++i) histogram->Add(before.colours[size_t(i)]);
      }
      ++stampNow;
      for (int i = 0; i < table.count; ++i) {
        const Rgb c = table.colours[size_t(i)];
        uint32_t& stamp = stamps[size_t(ColourHistogram::Box(c))];
        if (stamp == stampNow) continue;
        stamp = stampNow;
        histogram->Add(c);
      }
    };
    // The first table is counted only once a second one differs from it:
    // a picture of one table (the usual) needs no histogram, however many
    // colours it has.
    bool firstCounted = false;
    auto addTable = [&](const Palette& table) {
      if (!firstCounted) {
        firstCounted = true;
        add(first.palette);
      }
      add(table);
    };
    decoder.ScanImages([&](const GifImage& image) {
      if (images == 0) {
        first = image;
        // Where the screen shows through the first image, the global
        // background: its table counts when it differs.
        const bool covers = image.left <= 0 && image.top <= 0 && image.left + image.width >= g.width &&
                            image.top + image.height >= g.visibleRows && image.transparent < 0;
        if (screen.hasGlobalTable && image.localTable && !covers && !SameColours(screen.global, first.palette)) {
          differ = true;
          addTable(screen.global);
        }
      } else if (!SameColours(image.palette, first.palette)) {
        if (!differ && screen.hasGlobalTable && !SameColours(screen.global, first.palette)) addTable(screen.global);
        differ = true;
        addTable(image.palette);
      }
      return ++images < kScannedImages && counted.BytesRead() < kScannedBytes;
    });
    if (!differ) return;
    own = true;
    if (histogram) page = histogram->MedianCut(colours);
    else page = together.Colours(), exact = std::make_unique<ColourSet>(together);
    boxes.assign(32768, -1);
    search = std::make_unique<PaletteSearch>(page);
  }

  Plane Prepare(const GifImage&) override {
    auto& video = kit.pc_.video;
    const auto& g = video.Graphics();
    if (!started) {
      // The page before the first image, for each loop to start from: after
      // a mode change it is one colour, and only a page that is not is kept.
      started = true;
      const auto& px = video.Pixels();
      const auto rows = px.begin() + ptrdiff_t(g.width) * g.visibleRows;
      startColour = px.empty() ? 0 : px.front();
      // One colour when every byte equals the one after it (memcmp goes a
      // vector at a time; the page is scanned for every picture shown).
      const size_t n = size_t(rows - px.begin());
      if (n > 1 && std::memcmp(px.data(), px.data() + 1, n - 1) != 0) startPage.assign(px.begin(), rows);
      if (own) {
        // The page palette is set before the first image, and where the
        // screen shows through, a fresh page has the background colour.
        StartPalette();
        if (startPage.empty()) {
          startColour = background;
          std::fill(video.Pixels().begin(), video.Pixels().begin() + (rows - px.begin()), background);
        }
      }
    }
    return {video.Pixels().data(), g.width, g.visibleRows, size_t(g.width), 1};
  }

  void StartPalette() {
    paletteSet = true;
    kit.SetPalette(page);
    background = screen.hasGlobalTable ? Mapped(screen.global.colours[screen.background]) : 0;
  }

  GifStatus Draw(GifDecoder& d, const GifImage& image) override {
    const auto& g = kit.pc_.video.Graphics();
    Canvas canvas{kit.pc_.video.Pixels().data(), g.width, g.visibleRows, g.width, mask};
    if (!paletteSet) {
      paletteSet = true;
      kit.SetPalette(image.palette);
      page = image.palette;
      background = 0;
      if (screen.hasGlobalTable)
        background = SameColours(screen.global, page) ? uint8_t(screen.background & mask)
                                                      : Mapped(screen.global.colours[screen.background]);
    } else if (own || !SameColours(image.palette, page)) {
      // Each table is mapped once while the images using it come one after another.
      if (!mapped || mappedFrom.count != image.palette.count || !SameColours(image.palette, mappedFrom)) {
        mappedFrom = image.palette;
        for (int i = 0; i < 256; ++i)
          map[size_t(i)] = i < image.palette.count ? Mapped(image.palette.colours[size_t(i)]) : uint8_t(i & mask);
        mapped = true;
      }
      canvas.map = map.data();
    }
    return d.DecodeImage(image, canvas);
  }

  const uint8_t* Background() override { return &background; }

  void StartOver() override {
    auto& px = kit.pc_.video.Pixels();
    const auto& g = kit.pc_.video.Graphics();
    if (!startPage.empty()) std::copy(startPage.begin(), startPage.end(), px.begin());
    else std::fill(px.begin(), px.begin() + ptrdiff_t(g.width) * g.visibleRows, startColour);
  }

  // The nearest colour of the page palette. With a palette from all the
  // tables: the colour itself when the palette is their union, else the
  // entry nearest to the centre of the colour's box of 5 bits a primary,
  // found once a box (colours of images past the table pass among them).
  uint8_t Mapped(Rgb c) {
    if (!own) return uint8_t(NearestIndex(page, c) & mask);
    if (exact)
      if (const int i = exact->IndexOf(c); i >= 0) return uint8_t(i & mask);
    int16_t& box = boxes[size_t(ColourHistogram::Box(c))];
    if (box < 0) box = int16_t((*search)(BoxCentre(ColourHistogram::Box(c))));
    return uint8_t(box & mask);
  }

  Kit& kit;
  DosFileSource file;
  CountingSource counted;
  BufferedReader reader;
  GifDecoder decoder;
  GifScreen screen;
  GifAnimation animation;
  const uint8_t mask;
  const int colours;  // of the mode, up to 256
  uint64_t due = 0;   // timer count at which the next frame is drawn
  bool started = false;
  uint8_t startColour = 0;
  std::vector<uint8_t> startPage;
  bool own = false;                       // the page palette comes from all the tables
  std::unique_ptr<ColourSet> exact;       // their colours, when the palette is their union
  std::vector<int16_t> boxes;             // the entries found for boxes of colours, or -1
  std::unique_ptr<PaletteSearch> search;  // over the page palette
  bool paletteSet = false;
  Palette page;
  uint8_t background = 0;
  bool mapped = false;
  Palette mappedFrom;
  std::array<uint8_t, 256> map{};
};

Kit::Kit(machine::Pc& pc) : pc_(pc) {}

Kit::~Kit() = default;

int16_t Kit::GfxGetMode() { return pc_.video.KitMode(); }

bool Kit::HardwareHas(int16_t mode) const {
  if (mode < 0 || mode >= kModeCount) return false;
  const uint32_t modes = pc_.profile.kitModes | (svgaFound_ ? pc_.profile.svgaModes : 0);
  return (modes >> mode) & 1;
}

int Kit::VideoMemoryBytes() const {
  const int kb = const_cast<Kit*>(this)->GfxVideoMemory();
  if (kb > 0) return kb * 1024;
  // Adapters without a VGA: the memory of the card itself.
  // clang-format off
  switch (pc_.profile.kind) {
    case AdapterKind::kMda: return 4 * 1024;
    case AdapterKind::kHercules: return 64 * 1024;
    case AdapterKind::kCga: return 16 * 1024;
    case AdapterKind::kTandy: return 32 * 1024;
    case AdapterKind::kEgaMono:
    case AdapterKind::kEga: return 64 * 1024 * (pc_.profile.egaMemory + 1);
    default: return 256 * 1024;
  }
  // clang-format on
}

void Kit::GfxSetMode(int16_t mode) {
  if (!HardwareHas(mode)) return;
  playback_.reset();
  const ModeSpec& spec = *FindMode(mode);
  if (spec.Text()) {
    pc_.video.SetTextMode(uint8_t(mode));
    return;
  }
  machine::GraphicsModeInfo info;
  info.kitMode = mode;
  info.biosMode = spec.biosMode;
  info.width = spec.width;
  info.height = spec.height;
  info.colours = spec.colours;
  info.columns = uint8_t(std::min(spec.width / 8, 255));
  // A page larger than video memory shows only the rows that fit.
  const int64_t rowBytes = int64_t(spec.width) * spec.bitsPerPixel / 8;
  info.visibleRows = int(std::min<int64_t>(spec.height, VideoMemoryBytes() / rowBytes));
  pc_.video.SetGraphicsMode(info);
  // The hardware's colours before a picture sets its own.
  SetPalette(DefaultPalette());
  pc_.video.MarkGraphicsChanged();
}

int16_t Kit::GfxTestMode(int16_t mode, int16_t pages) {
  if (!HardwareHas(mode)) return 0;
  if (pages <= 0) return 1;
  return int64_t(FindMode(mode)->PageBytes()) * pages <= VideoMemoryBytes() ? 1 : 0;
}

int16_t Kit::GfxSvgaInit(int16_t) {
  svgaFound_ = pc_.profile.svgaModes != 0;
  return svgaFound_ ? 1 : 0;
}

int16_t Kit::GfxVideoMemory() {
  const int kb = pc_.profile.videoMemoryKb;
  if (pc_.profile.kind == AdapterKind::kSvga && !svgaFound_) return int16_t(std::min(kb, 256));
  return int16_t(kb);
}

int16_t Kit::GfxAutoMode() {
  // The 256-colour mode with the most pixels whose page fits in video
  // memory (the list is by size); adapters without one have their richest.
  for (size_t i = std::size(kTwoFiftySixColourModes); i-- > 0;)
    if (GfxTestMode(kTwoFiftySixColourModes[i], 1)) return kTwoFiftySixColourModes[i];
  return pc_.profile.autoMode;
}

void Kit::SetPalette(const Palette& picture) {
  const ModeSpec* spec = FindMode(pc_.video.KitMode());
  if (!spec || spec->Text()) return;
  auto& pal = pc_.video.Palette();
  pal.fill(Rgb{});
  const int n = std::min(spec->colours, 256);
  const int from = std::min(picture.count, n);
  const auto& cga = CgaColours();
  switch (spec->palette) {
    case PaletteKind::kText:
      break;
    case PaletteKind::kMono:
      pal[1] = {0xFF, 0xFF, 0xFF};
      break;
    case PaletteKind::kCga: {
      if (picture.cga) {
        for (int i = 0; i < 4; ++i) pal[size_t(i)] = picture.colours[size_t(i)];
      } else {
        const auto def = CgaPalette(0, 1, true);
        std::copy(def.begin(), def.end(), pal.begin());
      }
      break;
    }
    case PaletteKind::kCgaGrey:
      pal[0] = cga[0], pal[1] = cga[8], pal[2] = cga[7], pal[3] = cga[15];
      break;
    case PaletteKind::kTandy:
      for (int i = 0; i < from; ++i) pal[size_t(i)] = NearestCga(picture.colours[size_t(i)]);
      break;
    case PaletteKind::kEga:
      if (pc_.profile.kind == AdapterKind::kEga || pc_.profile.kind == AdapterKind::kEgaMono) {
        for (int i = 0; i < from; ++i) pal[size_t(i)] = EgaColour(picture.colours[size_t(i)]);
        break;
      }
      [[fallthrough]];
    case PaletteKind::kDac:
      for (int i = 0; i < from; ++i) pal[size_t(i)] = DacColour(picture.colours[size_t(i)]);
      break;
  }
}

int16_t Kit::GfxShowGif(const char* zeroTerminatedName, int16_t) {
  playback_.reset();
  const ModeSpec* spec = FindMode(pc_.video.KitMode());
  if (!spec || !spec->ShowsPictures()) return kModeWithoutPictures;
  auto play = std::make_unique<Playback>(*this, *spec);
  if (!play->file.Open(TrimName(zeroTerminatedName))) return kCannotOpen;
  if (play->decoder.ReadScreen(play->screen) == GifStatus::kNotGif) return kNotThatFormat;
  play->PlanPalette();
  // A file that is cut short or broken draws what it holds.
  if (play->animation.Advance()) play->animation.Draw();
  pc_.video.MarkGraphicsChanged();
  // More images: they play from now on, the file staying open.
  if (play->animation.Advance()) {
    play->due = pc_.TimerCounts() + DelayCounts(play->animation.Drawn().delay);
    playback_ = std::move(play);
  }
  return kShown;
}

void Kit::ShowNextFrame() {
  Playback& play = *playback_;
  play.animation.Draw();
  pc_.video.MarkGraphicsChanged();
  pc_.PresentFrame();
  if (!play.animation.Advance()) {
    playback_.reset();  // the last frame stays
    return;
  }
  // A frame drawn late does not make the next one hurry: no frames pile up.
  play.due = std::max(play.due + DelayCounts(play.animation.Drawn().delay), pc_.TimerCounts());
}

int16_t Kit::GfxPcxHeader(const char* zeroTerminatedName, uint8_t (&buffer)[kPcxHeaderBytes]) {
  DosFileSource file(pc_.files);
  if (!file.Open(TrimName(zeroTerminatedName))) return -1;
  uint8_t raw[128];
  if (file.Read(raw, sizeof raw) < sizeof raw) return -2;
  std::memcpy(buffer, raw, sizeof raw);
  return raw[0] == kPcxManufacturer ? 0 : -2;
}

int16_t Kit::GfxPcxMode(const uint8_t* header128) {
  PcxHeader h;
  if (!header128 || !ParsePcxHeader(header128, h)) return kPcxBadHeader;
  const int16_t* first = nullptr;
  size_t count = 0;
  // clang-format off
  switch (h.ColourBits()) {
    case 1: first = kTwoColourModes, count = std::size(kTwoColourModes); break;
    case 2: first = kFourColourModes, count = std::size(kFourColourModes); break;
    case 3:
    case 4: first = kSixteenColourModes, count = std::size(kSixteenColourModes); break;
    case 24:  // true colour, shown quantised
    case 8: first = kTwoFiftySixColourModes, count = std::size(kTwoFiftySixColourModes); break;
    default: return kPcxNoMode;
  }
  // clang-format on
  int16_t largest = -2;
  for (size_t i = 0; i < count; ++i) {
    const int16_t mode = first[i];
    // A page that does not fit in video memory would show only part of the picture.
    if (!GfxTestMode(mode, 1)) continue;
    const ModeSpec& spec = *FindMode(mode);
    if (h.width <= spec.width && h.height <= spec.height) return mode;
    largest = mode;
  }
  // A colour picture without 256-colour modes: the richest 16-colour mode.
  if (largest < 0 && h.Layout() == PcxLayout::kTrueColour)
    for (size_t i = std::size(kSixteenColourModes); i-- > 0;)
      if (GfxTestMode(kSixteenColourModes[i], 1)) return kSixteenColourModes[i];
  return largest;
}

int16_t Kit::GfxShowPcx(const char* zeroTerminatedName, int16_t) {
  playback_.reset();
  const ModeSpec* spec = FindMode(pc_.video.KitMode());
  if (!spec || !spec->ShowsPictures()) return kModeWithoutPictures;
  DosFileSource file(pc_.files);
  if (!file.Open(TrimName(zeroTerminatedName))) return kCannotOpen;
  BufferedReader reader(file);
  uint8_t raw[128];
  PcxHeader h;
  if (reader.Read(raw, sizeof raw) < sizeof raw || !ParsePcxHeader(raw, h)) return kNotThatFormat;
  if (h.Layout() == PcxLayout::kUnsupported) return kNotThatFormat;
  const auto& g = pc_.video.Graphics();
  Canvas canvas{pc_.video.Pixels().data(), g.width, g.visibleRows, g.width,
                uint8_t(spec->colours >= 256 ? 0xFF : spec->colours - 1)};
  if (h.Layout() == PcxLayout::kTrueColour) ShowTrueColour(reader, h, canvas, std::min(spec->colours, 256));
  else {
    SetPalette(ReadPcxPalette(h, reader));
    DecodePcx(reader, h, canvas, h.xmin, h.ymin);  // a file cut short draws what it holds
  }
  pc_.video.MarkGraphicsChanged();
  return kShown;
}

void Kit::ShowTrueColour(BufferedReader& reader, const PcxHeader& h, const Canvas& canvas, int colours) {
  // The part of the picture on the page, in RGB: no more than the page
  // whatever the header declares.
  const int width = std::clamp(std::min(h.width, canvas.width - h.xmin), 0, canvas.width);
  const int rows = std::clamp(std::min(h.height, canvas.height - h.ymin), 0, canvas.height);
  std::vector<uint8_t> rgb(size_t(width) * size_t(rows) * 3);
  RgbCanvas part{rgb.data(), width, rows, size_t(width) * 3};
  DecodePcxRgb(reader, h, part, 0, 0);  // a file cut short draws what it holds; the rest is black
  const size_t pixels = size_t(width) * size_t(rows);
  // Its colours exactly when it has no more than the mode, else a median cut.
  ColourSet exact(colours);
  std::vector<int16_t> boxToIndex;
  Palette palette;
  if (exact.AddPixels(rgb.data(), pixels)) {
    palette = exact.Colours();
  } else {
    auto histogram = std::make_unique<ColourHistogram>();
    histogram->AddPixels(rgb.data(), pixels);
    palette = histogram->MedianCut(colours, &boxToIndex);
  }
  SetPalette(palette);
  const PaletteSearch nearest(palette);
  for (int y = 0; y < rows && width > 0; ++y) {
    const uint8_t* from = rgb.data() + size_t(y) * size_t(width) * 3;
    uint8_t* to = canvas.Row(h.ymin + y) + h.xmin;
    for (int x = 0; x < width; ++x, from += 3) {
      const Rgb c{from[0], from[1], from[2]};
      int i;
      if (boxToIndex.empty()) {
        i = exact.IndexOf(c);
      } else {
        // A box that the samples missed: the entry nearest to its middle.
        const int box = ColourHistogram::Box(c);
        int16_t& k = boxToIndex[size_t(box)];
        if (k < 0) k = int16_t(nearest(BoxCentre(box)));
        i = k;
      }
      to[x] = uint8_t(i & canvas.mask);
    }
  }
}

void Kit::GfxWaitKey() {
  while (pc_.keyboard.Pop()) {
  }
  while (playback_ && pc_.keyboard.Empty()) {
    if (pc_.TimerCounts() >= playback_->due) ShowNextFrame();
    // Also after a frame that is late: the host delivers the keys.
    if (playback_) pc_.WaitForFrame(playback_->due);
  }
  playback_.reset();
  pc_.ReadKey();
}

void Kit::GfxWaitTicks(int16_t n) { pc_.WaitTicks(n); }

void Kit::GfxErase() {
  playback_.reset();
  if (!pc_.video.InTextMode()) {
    auto& px = pc_.video.Pixels();
    std::fill(px.begin(), px.end(), uint8_t(0));
    pc_.video.MarkGraphicsChanged();
    return;
  }
  const uint16_t columns = pc_.memory.Read16(machine::bda::kSegment, machine::bda::kColumns);
  const uint16_t segment = pc_.video.ActivePageSegment();
  for (uint32_t cell = 0; cell < uint32_t(columns) * kTextRows; ++cell)
    pc_.memory.Write16(segment, uint16_t(cell * 2), 0x0720);
}

}  // namespace gfx
