#include "frontend/terminal/picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "frontend/terminal/frame_writer.h"
#include "frontend/terminal/picture_chafa.h"

namespace frontend {

PictureProtocol ChooseProtocol(const std::string& option, const TerminalOffers& offers) {
  if (option == "kitty") return PictureProtocol::kKitty;
  if (option == "sixel") return PictureProtocol::kSixel;
  if (option == "iterm") return PictureProtocol::kIterm;
  if (option == "symbols") return PictureProtocol::kSymbols;
  if (offers.kitty) return PictureProtocol::kKitty;
  if (offers.sixel) return PictureProtocol::kSixel;
  if (offers.iterm) return PictureProtocol::kIterm;
  return PictureProtocol::kSymbols;
}

PictureArea FitPicture(int terminalColumns, int terminalRows, int cellWidth, int cellHeight, bool keepLastRow,
                       PixelLimit limit) {
  const int rowsFree = std::max(1, terminalRows - (keepLastRow ? 1 : 0));
  const int columnsFree = std::max(1, terminalColumns);
  cellWidth = std::max(1, cellWidth);
  cellHeight = std::max(1, cellHeight);
  // Whole cells within the limit.
  const int columnsAllowed = limit.width > 0 ? std::clamp(limit.width / cellWidth, 1, columnsFree) : columnsFree;
  const int rowsAllowed = limit.height > 0 ? std::clamp(limit.height / cellHeight, 1, rowsFree) : rowsFree;
  // In pixels: width : height = 4 : 3.
  const long maxW = long(columnsAllowed) * cellWidth, maxH = long(rowsAllowed) * cellHeight;
  long w = maxW, h = maxW * 3 / 4;
  if (h > maxH) h = maxH, w = maxH * 4 / 3;
  PictureArea area;
  area.columns = std::clamp(int((w + cellWidth / 2) / cellWidth), 1, columnsAllowed);
  area.rows = std::clamp(int((h + cellHeight / 2) / cellHeight), 1, rowsAllowed);
  area.left = (columnsFree - area.columns) / 2;
  area.top = (rowsFree - area.rows) / 2;
  return area;
}

namespace {

// Standard base64 with padding.
std::string Base64(const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63], out += kDigits[(v >> 6) & 63], out += kDigits[v & 63];
  }
  if (i < n) {
    const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0);
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63];
    out += i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

PictureBytes KittyPicture(const uint8_t* rgb, int width, int height, const PictureArea& area, int id) {
  PictureBytes out;
  if (!rgb || width <= 0 || height <= 0) return out;
  const uLong size = uLong(width) * uLong(height) * 3;
  std::vector<Bytef> packed(compressBound(size));
  uLongf packedSize = packed.size();
  if (compress2(packed.data(), &packedSize, rgb, size, Z_BEST_SPEED) != Z_OK) return out;
  const std::string base64 = Base64(packed.data(), packedSize);
  const std::string_view data(base64);
  // Every chunk repeats q=2 (no answers), as kitty reads it from each one.
  constexpr size_t kChunk = 4096;
  out.bytes = FrameWriter::MoveTo(area.top, area.left);
  for (size_t at = 0; at < data.size(); at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out.bytes += "\x1b_G";
    if (at == 0)
      out.bytes += (id > 0 ? "i=" + std::to_string(id) + "," : std::string()) + "a=T,f=24,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                   ",c=" + std::to_string(area.columns) + ",r=" + std::to_string(area.rows) + ",C=1,";
    out.bytes += last ? "q=2,m=0;" : "q=2,m=1;";
    out.bytes += data.substr(at, kChunk);
    out.bytes += "\x1b\\";
  }
  // A chunk cut short is ended (ST), then the image with an empty last
  // chunk: kitty drops an image whose data does not decode.
  out.end = "\x1b\\\x1b_Gq=2,m=0;\x1b\\";
  return out;
}

std::string KittyDelete(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

namespace {

// A character as UTF-8 (chafa's symbols are all below 110000h).
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The SGR parameters of an art cell's colour; background adds 10.
void ArtColour(std::string& out, int colours, int32_t colour, bool background) {
  const int base = background ? 40 : 30;
  if (colour < 0 || colours <= 2) {  // no colour, or a terminal without colours
    out += std::to_string(base + 9);
  } else if (colours > 256) {
    out += std::to_string(base + 8) + ";2;" + std::to_string((colour >> 16) & 0xFF) + ";" +
           std::to_string((colour >> 8) & 0xFF) + ";" + std::to_string(colour & 0xFF);
  } else if (colours > 16) {
    out += std::to_string(base + 8) + ";5;" + std::to_string(colour);
  } else {
    out += std::to_string(colour < 8 ? base + colour : base + 60 + colour - 8);
  }
}

}  // namespace

std::string ArtChanges(const ArtFrame* before, const ArtFrame& after) {
  const PictureArea& a = after.area;
  const bool all = !before || before->colours != after.colours || before->area.left != a.left ||
                   before->area.top != a.top || before->area.columns != a.columns || before->area.rows != a.rows ||
                   before->cells.size() != after.cells.size();
  std::string out;
  int atRow = -1, atColumn = -1;
  const ArtCell* style = nullptr;
  for (int row = 0; row < a.rows; ++row)
    for (int column = 0; column < a.columns; ++column) {
      const size_t i = size_t(row) * size_t(a.columns) + size_t(column);
      if (i >= after.cells.size()) break;
      const ArtCell& cell = after.cells[i];
      if (!all && before->cells[i] == cell) continue;
      if (row != atRow || column != atColumn) out += FrameWriter::MoveTo(a.top + row, a.left + column);
      if (!style || style->fg != cell.fg || style->bg != cell.bg) {
        out += "\x1b[";
        ArtColour(out, after.colours, cell.fg, false);
        out += ';';
        ArtColour(out, after.colours, cell.bg, true);
        out += 'm';
        style = &cell;
      }
      AppendUtf8(out, cell.character);
      atRow = row, atColumn = column + 1;
    }
  if (!out.empty()) out += FrameWriter::ResetStyle();
  return out;
}

PictureRenderer::PictureRenderer(char** env, bool ascii) : ascii_(ascii) {
  for (char** e = env; e && *e; ++e) env_.emplace_back(*e);
}

PictureRenderer::~PictureRenderer() = default;

PictureEngine& PictureRenderer::Engine() const {
  std::call_once(made_, [this] {
    for (const std::string& e : env_) envList_.push_back(const_cast<char*>(e.c_str()));
    envList_.push_back(nullptr);
    engine_ = MakeChafaPictures(envList_.data(), ascii_);
  });
  return *engine_;
}

const TerminalOffers& PictureRenderer::Offers() const { return Engine().Offers(); }

PictureBytes PictureRenderer::Render(PictureProtocol protocol, int colours, const uint8_t* rgb, int width,
                                     int height, const PictureArea& area, int cellWidth, int cellHeight, bool frame) {
  if (width <= 0 || height <= 0 || !rgb) return {};
  if (protocol == PictureProtocol::kKitty) return KittyPicture(rgb, width, height, area);
  return Engine().Render(protocol, colours, rgb, width, height, area, cellWidth, cellHeight, frame);
}

const ArtFrame& PictureRenderer::FrameArt(int colours, const uint8_t* rgb, int width, int height,
                                          const PictureArea& area) {
  return Engine().FrameArt(colours, rgb, width, height, area);
}

}  // namespace frontend
