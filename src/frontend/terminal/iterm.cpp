/*
 * Wraps a page's palette PNG in an OSC 1337 inline-file sequence, after a cursor move to the
 * area's top left cell.
 */
#include "frontend/terminal/iterm.h"

#include "frontend/terminal/base64.h"
#include "frontend/terminal/frame_writer.h"

namespace frontend {

PictureBytes ItermPicture(const PageImage& page, const PictureArea& area) {
  PictureBytes out;
  if (page.visibleRows < page.height) return out;
  const std::string png = PalettePng(page);
  if (png.empty()) return out;
  out.bytes = FrameWriter::MoveTo(area.top, area.left);
  // size counts the PNG's bytes before Base64: 300 bytes are announced as 300, though 400
  // characters follow.
  out.bytes.append("\x1b]1337;File=inline=1;size=").append(std::to_string(png.size()));
  out.bytes.append(";width=").append(std::to_string(area.columns));
  out.bytes.append(";height=").append(std::to_string(area.rows));
  out.bytes.append(";preserveAspectRatio=0:").append(Base64(png.data(), png.size())).append(1, '\a');
  // BEL ends the sequence wherever it stopped; the image cut short is dropped.
  out.end.assign(1, '\a');
  return out;
}

}  // namespace frontend
