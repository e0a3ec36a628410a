// GIF 87a and 89a: the header and logical screen, colour tables, extension
// blocks (graphic control, the NETSCAPE2.0 loop count), and images one after
// another, each decoded line by line into a clipped canvas.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/canvas.h"
#include "gfx/lzw.h"
#include "gfx/reader.h"

namespace gfx {

struct GifScreen {
  int width = 0;
  int height = 0;
  uint8_t background = 0;
  bool hasGlobalTable = false;
  Palette global;
};

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  // From the graphic control extension before the image (if any).
  int transparent = -1;         // colour number left untouched, or -1
  int delay = 0;                // hundredths of a second before the next image
  int disposal = 0;             // 0-1 leave, 2 background, 3 previous; others as 0
  bool hasColourTable = false;  // local or global table present
  bool localTable = false;      // the image's own table
  Palette palette;              // the table the image uses
  int minCodeSize = 0;
};

// kNoImage: the trailer came (no more images); kBroken: the data is damaged
// or ends before the trailer.
enum class GifStatus { kOk, kNotGif, kNoImage, kBroken };

// Image data sub-blocks as one stream of bytes for the LZW decoder.
class SubBlockInput : public LzwInput {
 public:
  explicit SubBlockInput(BufferedReader& reader) : reader_(reader) {}
  // The sub-blocks start at the reader's position.
  void Begin() { left_ = 0, ended_ = terminated_ = false; }
  // No image data is open.
  void Abandon() { left_ = 0, ended_ = terminated_ = true; }
  size_t Fill(uint8_t* dst, size_t cap) override;
  // Skips what is left, up to and including the terminator; false when the
  // data ended first.
  bool Finish();

 private:
  BufferedReader& reader_;
  size_t left_ = 0;
  bool ended_ = true;
  bool terminated_ = true;  // ended at the terminator, not at the end of the data
};

class GifDecoder {
 public:
  explicit GifDecoder(BufferedReader& reader) : reader_(reader) {}

  // Signature ("GIF" in any case), version, logical screen, global table.
  GifStatus ReadScreen(GifScreen& screen);
  // Skips what is left of the image before (if any), then extensions
  // (noting a graphic control and a loop count) up to the next image
  // descriptor, and reads it with its colour table.
  GifStatus ReadImageHeader(GifImage& image);
  // Decodes the image data into canvas at (x0 + left, y0 + top), clipped;
  // stops once nothing more can become visible. kBroken when the data ended
  // early (what was decoded stays drawn).
  GifStatus DecodeImage(const GifImage& image, const Canvas& canvas, int x0 = 0, int y0 = 0);
  // The same in the image's own colours.
  GifStatus DecodeImage(const GifImage& image, const RgbCanvas& canvas);
  // Back to the first block after the logical screen (to play it again).
  bool Rewind();
  // The table pass: reads the image headers from the first block on,
  // skipping the image data, and calls each(image) for each image until it
  // answers false; then goes back to the first block. The status that ended
  // it (kNoImage at the trailer; kOk when each stopped it).
  template <class Each>
  GifStatus ScanImages(Each&& each) {
    const int loops = loopCount_;
    GifImage image;
    GifStatus status;
    while ((status = ReadImageHeader(image)) == GifStatus::kOk && each(image)) {
    }
    loopCount_ = loops;
    Rewind();
    return status;
  }
  // The NETSCAPE2.0 (or ANIMEXTS1.0) loop count met so far: 0 for ever, n
  // for n more times; -1 when none was met.
  int LoopCount() const { return loopCount_; }
  // The pixels the LZW decoder has written out for the images so far.
  uint64_t PixelsWritten() const { return lzw_.Written(); }

 private:
  bool ReadColourTable(int entries, Palette& palette);
  bool SkipSubBlocks();
  // An application extension, its label read.
  bool ReadApplication();
  template <class Sink>
  GifStatus Decode(const GifImage& image, int canvasWidth, int canvasHeight, int x0, int y0, Sink& sink);

  BufferedReader& reader_;
  GifScreen screen_;
  uint32_t blocksStart_ = 0;
  int loopCount_ = -1;
  SubBlockInput input_{reader_};
  LzwDecoder lzw_;
};

// Whether an image's LZW minimum code size can be decoded (1 to 11); an
// image with another is damaged.
inline bool DecodableCodeSize(int minCodeSize) {
  return minCodeSize >= 1 && minCodeSize <= LzwDecoder::kMaxMinCodeSize;
}
// The one-line reason for an image whose code size cannot be decoded.
std::string CodeSizeError(int minCodeSize);

// The first image at the logical screen's size (background colour around it).
bool DecodeGif(ByteSource& source, Surface& surface, std::string& error);

}  // namespace gfx
