// The 7z format as the program reads it: the header (decompressed through
// liblzma under the memory limit when it is packed itself) with its folders,
// coders and files, and the data of a folder whose coders liblzma runs
// (copy, LZMA, LZMA2, the branch filters, delta) decoded forward, a folder
// of one LZMA or LZMA2 coder by the program's own decoder. The 7z
// drive (volume_seven_zip.h) is built on it, and the archive module checks
// with it what libarchive would decompress.
#pragma once

#include <lzma.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volumes/archive_entries.h"
#include "volumes/image_file.h"
#include "volumes/lzma_decoder.h"

namespace volumes {

// The memory that decompressing one archive may take: xz -9 and 7-Zip's
// highest level need 64 MB of dictionary.
inline constexpr uint64_t kDecoderMemory = 128 << 20;

struct SevenZipCoder {
  std::string method;  // its id, as stored
  std::string properties;
  uint64_t packedIn = 1, unpackedOut = 1;  // its streams on either side
};

// A folder: coders bound into one stream of unpacked data, which the files
// with data share in order.
struct SevenZipFolder {
  std::vector<SevenZipCoder> coders;
  // (coder input, coder output) joined: the input reads that output.
  std::vector<std::pair<uint64_t, uint64_t>> bindPairs;
  std::vector<uint64_t> packedInputs;  // the coder inputs that read packed streams, in order
  std::vector<uint64_t> outputSizes;   // of every coder output, counted over the coders
  uint64_t firstPacked = 0;            // its first packed stream among the archive's
  uint64_t size = 0;                   // of the output no pair binds: the folder's data
  uint32_t crc = 0;
  bool crcDefined = false;
  uint64_t streams = 1;  // files with data in it
  // The most memory one of its coders takes (an LZMA dictionary, a PPMd
  // model), as its properties say.
  uint64_t memory = 0;
};

struct SevenZipFile {
  std::string path;  // as UTF-8
  bool hasData = false, directory = false, anti = false;
  bool attributesDefined = false;
  uint32_t attributes = 0;  // Windows' bits; with 0x8000, a Unix mode in the upper half
  uint64_t size = 0;
  uint32_t crc = 0;
  bool crcDefined = false;
  uint64_t folder = 0, offset = 0;  // of a file with data: in which folder's data, where
};

struct SevenZipArchive {
  uint64_t dataStart = 0;  // where the packed streams start in the file
  std::vector<uint64_t> packedSizes;
  std::vector<uint64_t> packedOffsets;  // of each packed stream, from dataStart
  std::vector<SevenZipFolder> folders;
  std::vector<SevenZipFile> files;
};

// Where a 7z signature header stands: at the file's start, or behind the
// program of a self-extractor (in its first megabyte, its start header's CRC
// right). UINT64_MAX: nowhere.
uint64_t SevenZipSignature(const ImageFile& file, bool atStartOnly);

// The archive whose signature header stands at `base`. False when the header
// cannot be read through (damaged, of a shape this reader does not know, or
// packed with coders that cannot be run within the memory limit).
bool ReadSevenZip(const ImageFile& file, uint64_t base, SevenZipArchive& archive);

// Whether the program decodes the folder itself: one chain of coders with
// one packed stream, each coder copy, LZMA, LZMA2, a branch filter or delta
// (LZMA with lc + lp over 4 too, which liblzma does not take, when it is the
// folder's one coder).
// (Not whether it fits in memory: that is DecoderMemory.)
bool SevenZipDecodes(const SevenZipFolder& folder);

// The memory that decoding a folder that SevenZipDecodes takes (in the
// program's own decoder or liblzma); UINT64_MAX when its properties are not
// valid.
uint64_t SevenZipDecoderMemory(const SevenZipFolder& folder);

// A place in a folder's data that decoding can start from without what
// comes before it: in an LZMA2 stream, a chunk that resets the dictionary
// and the coder's state (7-Zip's encoder starts each block of work of its
// threads so, every few dictionary sizes).
struct SevenZipRestart {
  uint64_t unpacked = 0;  // in the folder's data
  uint64_t packed = 0;    // in its packed stream
};

// The restart points of a folder whose one coder is LZMA2, found by walking
// its chunks' headers without decoding them, the folder's start first; just
// the start for any other folder, or when the chunks do not hold together.
std::vector<SevenZipRestart> SevenZipRestarts(const ImageFile& file, const SevenZipArchive& archive, uint64_t folder);

// A folder's data decoded forward, its packed stream read through a Window.
class SevenZipFolderReader {
 public:
  // nullptr when the folder is not one SevenZipDecodes, needs more memory
  // than kDecoderMemory, or its decoder cannot start. from: a restart point
  // of the folder to begin at.
  static std::unique_ptr<SevenZipFolderReader> Open(std::shared_ptr<const ImageFile> file,
                                                    const SevenZipArchive& archive, uint64_t folder,
                                                    SevenZipRestart from = {});
  ~SevenZipFolderReader();
  SevenZipFolderReader(const SevenZipFolderReader&) = delete;
  SevenZipFolderReader& operator=(const SevenZipFolderReader&) = delete;

  // Up to count bytes of the folder's data (fewer only at its end): the
  // number, or negative when the data is damaged or cannot be read.
  ssize_t Read(void* buffer, size_t count);
  // Reads and drops n bytes; false on damage.
  bool Skip(uint64_t n);
  uint64_t Position() const { return position_; }
  uint64_t Folder() const { return folder_; }

 private:
  SevenZipFolderReader() = default;
  const unsigned char* Input(size_t& n);

  std::shared_ptr<const ImageFile> file_;
  uint64_t folder_ = 0;
  uint64_t packedAt_ = 0, packedSize_ = 0, packedRead_ = 0;
  uint64_t size_ = 0, position_ = 0;
  bool copy_ = false;  // the data is stored as it is
  bool started_ = false;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  // A folder whose one coder is LZMA or LZMA2 is decoded by the program's
  // own decoder, faster than liblzma's; the other chains by liblzma.
  std::unique_ptr<LzmaDecoder> lzma_;
  Window window_;
};

// A name stored as UTF-16LE (n code units), as UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string FromUtf16Le(const unsigned char* p, size_t n);

}  // namespace volumes
