/*
 * Turns a 7z archive's header into a SevenZipArchive and decodes the data of its folders.
 * ReadSevenZip checks the start header, unpacks the main header while it is itself packed, and has
 * HeaderParser fill in folders, packed streams and files; streams info comes before files info,
 * since files take their sizes and CRCs from it. SevenZipFolderReader::Open then picks one of
 * three ways: LzmaDecoder for a lone LZMA or LZMA2 coder, a plain copy, or a liblzma chain from
 * MakeFilters. A reader goes forward, keeping its place in packed and unpacked data.
 * SevenZipRestarts finds places inside an LZMA2 stream where a reader can begin.
 */
#include "volumes/seven_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace volumes {
namespace {

constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// The largest header read, packed or not.
constexpr uint64_t kMaxHeader = 64 << 20;
// Files in one archive: more than a drive lists (StoredTree::kMaxEntries)
// with room for those that are not listed, and a bound on what a forged
// count makes the reader hold (about 80 bytes a file, 300 a folder; an
// archive of more goes to libarchive).
constexpr uint64_t kMaxFiles = 1 << 20;
// Checked before the folders are allocated, together with the bytes the header has left.
constexpr uint64_t kMaxFolders = 1 << 18;
// Coders of a folder, and streams on either side of them in all (BCJ2, the
// most complex coder 7-Zip writes, takes four in).
constexpr uint64_t kMaxCoders = 32;

// Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more shifted by
// 24 would reach the sign bit.
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
uint32_t Crc(const void* p, size_t n) {
  uLong crc = crc32(0, nullptr, 0);
  auto* bytes = static_cast<const Bytef*>(p);
  while (n > 0) {
    // zlib takes the length as a uInt, which a size_t may not fit, so long inputs go through in
    // steps of at most 1 GiB, each continuing from the CRC so far.
    const uInt step = uInt(std::min<size_t>(n, 1u << 30));
    crc = crc32(crc, bytes, step);
    bytes += step, n -= step;
  }
  return uint32_t(crc);
}

// The property ids of the header.
enum : uint8_t {
  // The numeric order matters: Header and StreamsInfo demand rising ids, and FilesInfo uses
  // kEmptyStream to kWinAttributes as bit numbers in a 32-bit mask.
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreams = 0x03,
  kMainStreams = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

// The coders liblzma runs, by their 7z ids: the filter, or 0 for copy.
struct Method {
  std::string_view id;
  // For copy this is LZMA_VLI_UNKNOWN, the value Chain tests to leave a coder out. It is also
  // liblzma's end mark for a filter array, so a folder of nothing but copies becomes an empty
  // array.
  lzma_vli filter;
};
// Several filters have two ids, a long and a short one. Copy's id is a single zero byte, so its
// length is given: a string_view made from the bare literal would be empty.
const Method kMethods[] = {
    {std::string_view("\x00", 1), LZMA_VLI_UNKNOWN},  // copy
    {"\x03\x01\x01", LZMA_FILTER_LZMA1},
    {"\x21", LZMA_FILTER_LZMA2},
    {"\x03", LZMA_FILTER_DELTA},
    {"\x03\x03\x01\x03", LZMA_FILTER_X86},
    {"\x04", LZMA_FILTER_X86},
    {"\x03\x03\x02\x05", LZMA_FILTER_POWERPC},
    {"\x05", LZMA_FILTER_POWERPC},
    {"\x03\x03\x04\x01", LZMA_FILTER_IA64},
    {"\x06", LZMA_FILTER_IA64},
    {"\x03\x03\x05\x01", LZMA_FILTER_ARM},
    {"\x07", LZMA_FILTER_ARM},
    {"\x03\x03\x07\x01", LZMA_FILTER_ARMTHUMB},
    {"\x08", LZMA_FILTER_ARMTHUMB},
    {"\x03\x03\x08\x05", LZMA_FILTER_SPARC},
    {"\x09", LZMA_FILTER_SPARC},
#ifdef LZMA_FILTER_ARM64
    {"\x0A", LZMA_FILTER_ARM64},
#endif
};

// The whole id must match. An unknown one gives nullptr, and Chain then refuses the folder.
const Method* FindMethod(std::string_view id) {
  for (const Method& m : kMethods)
    if (m.id == id) return &m;
  return nullptr;
}

// Reads the header's numbers, bytes and bit vectors; any read past its end
// marks it bad and gives zeros.
class HeaderParser {
 public:
  // The parser keeps pointers into the caller's bytes, which must stay in place until parsing is
  // done.
  HeaderParser(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}

  bool Header(SevenZipArchive& a) {
    // Each part at most once, in the order of their ids.
    for (unsigned char last = 0;;) {
      const unsigned char id = Byte();
      if (!Ok()) return false;
      if (id == kEnd) return true;
      // With last at 0 at first and kEnd handled above, this one test refuses both repeated and
      // misplaced parts.
      if (id <= last) return false;
      last = id;
      if (id == kArchiveProperties) {
        // Pairs of a type and a sized body, passed over up to a type of 0. Byte gives 0 once the
        // data runs out, so the loop ends on a cut header too, and Ok is looked at in the next
        // round.
        for (unsigned char type = Byte(); type != 0 && Ok(); type = Byte()) Skip(Number());
      } else if (id == kAdditionalStreams) {
        // Parsed all the same, because its length is known only by reading it. What it leaves in
        // sizes_, crcs_ and crcDefined_ is replaced when the main streams follow.
        SevenZipArchive other;  // not used by any file
        if (!StreamsInfo(other)) return false;
      } else if (id == kMainStreams) {
        if (!StreamsInfo(a)) return false;
      } else if (id == kFilesInfo) {
        if (!FilesInfo(a)) return false;
      } else {
        return false;
      }
    }
  }

  // Reads the packed streams, the folders and how each folder's data divides into files, then
  // works out where each packed stream lies and which ones belong to which folder. ReadSevenZip
  // also calls it directly for a packed header, which is described by streams info alone.
  bool StreamsInfo(SevenZipArchive& a) {
    uint64_t packPosition = 0;
    bool substreams = false;
    for (unsigned char last = 0;;) {
      const unsigned char id = Byte();
      if (!Ok()) return false;
      if (id == kEnd) break;
      if (id <= last) return false;
      last = id;
      if (id == kPackInfo) {
        packPosition = Number();
        const uint64_t n = Number();
        // A size takes at least one byte, so a count above the bytes left cannot be true; refusing
        // it here bounds the allocation below.
        if (n > Left()) return false;
        a.packedSizes.assign(size_t(n), 0);
        for (unsigned char k = Byte(); k != kEnd && Ok(); k = Byte()) {
          if (k == kSize) {
            for (uint64_t& size : a.packedSizes) size = Number();
          } else if (k == kCrc) {
            // Read to get past them; the CRCs of the packed bytes are not kept.
            std::vector<uint32_t> crcs;
            Digests(n, crcs);
          } else {
            return false;
          }
        }
      } else if (id == kUnpackInfo) {
        if (!UnpackInfo(a)) return false;
      } else if (id == kSubStreamsInfo) {
        if (!SubStreamsInfo(a)) return false;
        substreams = true;
      } else {
        return false;
      }
    }
    if (!Ok()) return false;
    a.dataStart = packPosition;  // made absolute by the caller
    // The packed streams one after another, the folders' in order.
    a.packedOffsets.clear();
    uint64_t at = 0;
    for (uint64_t size : a.packedSizes) {
      a.packedOffsets.push_back(at);
      // With both terms at most half the range, the sum cannot wrap, so the offsets rise as the
      // sizes say.
      if (size > UINT64_MAX / 2 || at > UINT64_MAX / 2) return false;
      at += size;
    }
    // Each folder takes as many packed streams as it has packed inputs, starting where the folder
    // before it stopped. Inputs of 1, 4 and 1 give firstPacked 0, 1 and 5, and the archive must
    // then hold at least 6 streams.
    uint64_t packed = 0;
    for (SevenZipFolder& f : a.folders) {
      f.firstPacked = packed;
      packed += f.packedInputs.size();
      if (packed > a.packedSizes.size()) return false;
    }
    if (!substreams) {
      // A file for each folder: its data, with its CRC.
      sizes_.clear(), crcs_.clear(), crcDefined_.clear();
      for (const SevenZipFolder& f : a.folders) {
        sizes_.push_back(f.size);
        crcs_.push_back(f.crc);
        crcDefined_.push_back(f.crcDefined);
      }
    }
    return true;
  }

 private:
  bool Ok() const { return !bad_; }
  uint64_t Left() const { return uint64_t(end_ - p_); }
  // Past the end this sets bad_ and gives 0, which most loops here take as their end mark. Callers
  // may therefore read several values and test Ok once afterwards.
  unsigned char Byte() {
    if (p_ >= end_) {
      bad_ = true;
      return 0;
    }
    return *p_++;
  }
  // The leading one bits of the first byte count the bytes that follow, lowest first; the bits
  // left in the first byte are the topmost of the value. For 0x81 0x02 the first round adds 0x02,
  // the second finds bit 0x40 clear and adds 0x01 shifted by 8, giving 0x102, or 258.
  uint64_t Number() {
    const unsigned char first = Byte();
    uint64_t value = 0;
    for (int i = 0, mask = 0x80; i < 8; ++i, mask >>= 1) {
      if (!(first & mask)) return value | uint64_t(first & (mask - 1)) << (8 * i);
      value |= uint64_t(Byte()) << (8 * i);
    }
    // Reached with a first byte of 0xFF, when all eight bytes after it make up the value.
    return value;
  }
  void Skip(uint64_t n) {
    // The step is cut to what is left, so p_ does not pass end_ and Left cannot wrap.
    if (n > Left()) bad_ = true, n = Left();
    p_ += n;
  }
  // Gives the start of the n bytes and moves behind them, or nullptr when they are not all there.
  // The pointer leads into the header itself, so callers copy what they keep.
  const unsigned char* Take(uint64_t n) {
    const unsigned char* at = p_;
    Skip(n);
    return Ok() ? at : nullptr;
  }
  // A bit for each of n items; with allFirst, a byte before them that says
  // all are set.
  std::vector<bool> Bits(uint64_t n, bool allFirst) {
    // Tested before the vector is made, so that its size stays in proportion to the header. The
    // multiplication counts bits, and the 8 more leave some slack for the end of the data.
    if (n > Left() * 8 + 8) {
      bad_ = true;
      return {};
    }
    if (allFirst && Byte()) return std::vector<bool>(size_t(n), true);
    std::vector<bool> bits(static_cast<size_t>(n));
    unsigned char b = 0;
    for (uint64_t i = 0; i < n; ++i) {
      // Bits run from the highest of each byte down: item 9 is bit 0x40 of the second byte. When n
      // is not a multiple of 8 the rest of the last byte is ignored.
      if (i % 8 == 0) b = Byte();
      bits[size_t(i)] = b & (0x80 >> (i % 8));
    }
    return bits;
  }
  // CRCs of n items, some maybe missing: which are there, and each one.
  std::vector<bool> Digests(uint64_t n, std::vector<uint32_t>& crcs) {
    // The CRCs stored are those of the defined items alone, one after another; the others stay 0
    // in crcs. After a bad read both vectors are empty, or some CRCs are left at 0, and callers
    // must look at Ok.
    std::vector<bool> defined = Bits(n, true);
    crcs.assign(defined.size(), 0);
    for (size_t i = 0; i < defined.size() && Ok(); ++i)
      if (defined[i])
        if (const unsigned char* p = Take(4)) crcs[i] = Le32(p);
    return defined;
  }

  // Reads the coders, the pairs that join one coder's input to another's output, and the inputs
  // fed by packed streams. Streams are numbered through all coders in order, so these numbers are
  // not per coder.
  bool Folder(SevenZipFolder& f) {
    const uint64_t coders = Number();
    if (coders == 0 || coders > kMaxCoders) return false;
    uint64_t ins = 0, outs = 0;
    for (uint64_t i = 0; i < coders && Ok(); ++i) {
      const unsigned char flags = Byte();
      if (flags & 0x80) return false;  // alternative methods: never written
      SevenZipCoder c;
      // The low four bits of the flags give the id's length, 0x10 says that stream counts follow,
      // and 0x20 that properties do. Without 0x10 the coder keeps the counts it was made with.
      if (const unsigned char* id = Take(flags & 0x0F))
        c.method.assign(reinterpret_cast<const char*>(id), flags & 0x0F);
      if (flags & 0x10) c.packedIn = Number(), c.unpackedOut = Number();
      // Each count is bounded by itself first, so that adding it to the totals on the next line
      // cannot overflow.
      if (c.packedIn > kMaxCoders || c.unpackedOut > kMaxCoders) return false;
      if ((ins += c.packedIn) > kMaxCoders || (outs += c.unpackedOut) > kMaxCoders) return false;
      if (flags & 0x20) {
        const uint64_t size = Number();
        if (const unsigned char* props = Take(size)) c.properties.assign(reinterpret_cast<const char*>(props), size);
      }
      if (!Ok()) return false;
      // What its properties say it takes: an LZMA dictionary, a PPMd model.
      const std::string& p = c.properties;
      auto byte = [&](size_t k) { return static_cast<unsigned char>(p[k]); };
      uint64_t memory = 0;
      if (c.method == "\x03\x01\x01" && p.size() >= 5) {
        memory = Le32(reinterpret_cast<const unsigned char*>(p.data() + 1));
      } else if (c.method == "\x21" && p.size() >= 1) {
        // The LZMA2 byte holds an exponent and a half step: 24 gives 2 << 23, which is 16 MiB, and
        // 25 gives 3 << 23, which is 24 MiB. From 40 on the largest 32-bit size is taken.
        memory = byte(0) >= 40 ? UINT32_MAX : uint64_t(2 | (byte(0) & 1)) << (byte(0) / 2 + 11);
      } else if (c.method == "\x03\x04\x01" && p.size() >= 5) {
        memory = Le32(reinterpret_cast<const unsigned char*>(p.data() + 1));
      }
      // The largest need of a single coder, not the sum over the folder.
      f.memory = std::max(f.memory, memory);
      f.coders.push_back(std::move(c));
    }
    // All outputs but one are bound to an input, so there must be at least outs - 1 inputs.
    // Without this the subtraction for packed below would wrap.
    if (outs == 0 || ins + 1 < outs) return false;
    for (uint64_t i = 0; i + 1 < outs; ++i) {
      const uint64_t in = Number(), out = Number();
      if (in >= ins || out >= outs) return false;
      f.bindPairs.emplace_back(in, out);
    }
    // Inputs that no pair feeds read packed streams. A BCJ2 coder with four inputs and three LZMA
    // coders behind it have 7 inputs and 4 outputs: 3 pairs, and 4 packed streams.
    const uint64_t packed = ins - (outs - 1);
    // A single packed input is not written in the header; it is the one input missing from the
    // pairs. Pairs that name an input twice leave more than one unbound, and the folder is
    // refused.
    if (packed == 1) {
      for (uint64_t in = 0; in < ins; ++in)
        if (std::none_of(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& b) { return b.first == in; }))
          f.packedInputs.push_back(in);
      if (f.packedInputs.size() != 1) return false;
    } else {
      for (uint64_t i = 0; i < packed; ++i) {
        const uint64_t in = Number();
        if (in >= ins) return false;
        f.packedInputs.push_back(in);
      }
    }
    return Ok();
  }

  // Reads all folders first, then the output sizes of all of them, then their CRCs if present; the
  // sizes cannot be read earlier, as their number depends on the coders.
  bool UnpackInfo(SevenZipArchive& a) {
    if (Byte() != kFolder) return false;
    const uint64_t n = Number();
    // (A folder takes three bytes at least.)
    if (n > Left() / 3 || n > kMaxFolders || Byte() != 0) return false;  // folders stored elsewhere: never written
    a.folders.assign(size_t(n), SevenZipFolder());
    for (SevenZipFolder& f : a.folders)
      if (!Folder(f)) return false;
    if (Byte() != kCodersUnpackSize) return false;
    for (SevenZipFolder& f : a.folders) {
      uint64_t outs = 0;
      for (const SevenZipCoder& c : f.coders) outs += c.unpackedOut;
      // One size for each output, numbered through the folder's coders. MakeFilters looks up an
      // LZMA coder's size here.
      for (uint64_t i = 0; i < outs; ++i) f.outputSizes.push_back(Number());
      // The folder's data is the one output no pair binds.
      for (uint64_t out = 0; out < outs; ++out)
        if (std::none_of(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& b) { return b.second == out; }))
          f.size = f.outputSizes[size_t(out)];
    }
    for (unsigned char k = Byte(); k != kEnd && Ok(); k = Byte()) {
      if (k != kCrc) return false;
      std::vector<uint32_t> crcs;
      std::vector<bool> defined = Digests(n, crcs);
      for (size_t i = 0; i < defined.size(); ++i) a.folders[i].crcDefined = defined[i], a.folders[i].crc = crcs[i];
    }
    return Ok();
  }

  // Splits each folder's data into streams, one for each file with data, and fills sizes_, crcs_
  // and crcDefined_ in step with each other. Needs the folders' sizes and CRCs, so UnpackInfo
  // comes first.
  bool SubStreamsInfo(SevenZipArchive& a) {
    unsigned char k = Byte();
    if (k == kNumUnpackStream) {
      uint64_t all = 0;
      for (SevenZipFolder& f : a.folders) {
        f.streams = Number();
        // Bounding every count and the running total keeps the three lists built below within
        // kMaxFiles entries.
        if (f.streams > kMaxFiles || (all += f.streams) > kMaxFiles || !Ok()) return false;
      }
      k = Byte();
    }
    sizes_.clear(), crcs_.clear(), crcDefined_.clear();
    for (const SevenZipFolder& f : a.folders) {
      if (f.streams == 0) continue;
      uint64_t sum = 0;
      for (uint64_t i = 1; i < f.streams && k == kSize; ++i) {
        const uint64_t size = Number();
        // Keeps sum at or below the folder's size, so that neither this subtraction nor the one
        // for the last stream goes below zero.
        if (size > f.size - sum || !Ok()) return false;
        sum += size;
        sizes_.push_back(size);
      }
      if (f.streams > 1 && k != kSize) return false;
      // The last size is not stored but is what remains: a folder of 100 bytes in three streams
      // stores 30 and 50, and the third gets 20. A folder with a single stream stores none.
      sizes_.push_back(f.size - sum);
    }
    if (k == kSize) k = Byte();
    // The streams whose CRC is not their folder's.
    uint64_t unknown = 0;
    // A folder with a single stream and a CRC of its own has nothing more to store. With one such
    // folder and another of three streams, the digests below cover three items.
    for (const SevenZipFolder& f : a.folders)
      if (f.streams != 1 || !f.crcDefined) unknown += f.streams;
    std::vector<uint32_t> crcs;
    std::vector<bool> defined;
    while (k != kEnd && Ok()) {
      if (k != kCrc) return false;
      defined = Digests(unknown, crcs);
      k = Byte();
    }
    // Runs through the digests alone, so it stands still for folders whose own CRC serves. Without
    // any digests, defined is empty and those streams count as having no CRC.
    size_t next = 0;
    for (const SevenZipFolder& f : a.folders) {
      if (f.streams == 1 && f.crcDefined) {
        crcs_.push_back(f.crc), crcDefined_.push_back(true);
        continue;
      }
      for (uint64_t i = 0; i < f.streams; ++i, ++next) {
        const bool known = next < defined.size() && defined[next];
        crcs_.push_back(known ? crcs[next] : 0), crcDefined_.push_back(known);
      }
    }
    return Ok();
  }

  // Reads the files' properties, each a type, a size and a body, and then hands the streams found
  // by StreamsInfo to the files that have data. It depends on a.folders and the parser's three
  // lists being filled already.
  bool FilesInfo(SevenZipArchive& a) {
    const uint64_t n = Number();
    // Each file takes a name of at least its two bytes of end.
    if (n > Left() / 2 || n > kMaxFiles) return false;
    a.files.assign(size_t(n), SevenZipFile());
    std::vector<bool> emptyStream(size_t(n), false), emptyFile, anti;
    bool named = n == 0;
    size_t empties = 0;
    uint32_t seen = 0;  // the properties read, by id: each at most once
    for (uint64_t type = Number(); type != kEnd && Ok(); type = Number()) {
      const uint64_t size = Number();
      if (size > Left()) return false;
      // The end of this property's body; the size was checked against what is left, so the pointer
      // stays inside the header.
      const unsigned char* next = p_ + size;
      if (type >= kEmptyStream && type <= kWinAttributes) {
        // Types outside this range are not tracked: they match no branch below and are passed over
        // by their size.
        if (seen & (1u << type)) return false;
        seen |= 1u << type;
      }
      if (type == kEmptyStream) {
        emptyStream = Bits(n, false);
        // The bits of kEmptyFile and kAnti are there for files without data alone, so their number
        // is this count and not n.
        empties = size_t(std::count(emptyStream.begin(), emptyStream.end(), true));
      } else if (type == kEmptyFile) {
        emptyFile = Bits(empties, false);
      } else if (type == kAnti) {
        anti = Bits(empties, false);
      } else if (type == kName) {
        if (size < 1 || Byte() != 0) return false;  // names stored elsewhere: never written
        // Names are walked with a local pointer bounded by next; p_ itself jumps to the end of the
        // property afterwards.
        const unsigned char* p = p_;
        for (SevenZipFile& f : a.files) {
          const unsigned char* start = p;
          while (p + 2 <= next && (p[0] | p[1])) p += 2;
          // The two zero bytes of the end must lie inside the property, so a name without them is
          // refused.
          if (p + 2 > next) return false;
          f.path = FromUtf16Le(start, size_t(p - start) / 2);
          p += 2;
        }
        named = true;
      } else if (type == kWinAttributes) {
        std::vector<bool> defined = Bits(n, true);
        if (Byte() != 0) return false;
        for (size_t i = 0; i < defined.size() && Ok(); ++i) {
          if (!defined[i]) continue;
          if (const unsigned char* p = Take(4)) a.files[i].attributes = Le32(p), a.files[i].attributesDefined = true;
        }
      }
      // A body that reads beyond its stated size is refused, while one that leaves bytes over is
      // accepted and the rest skipped.
      if (!Ok() || p_ > next) return false;
      p_ = next;
    }
    if (!Ok() || !named) return false;
    // Files with data take the streams of the folders in order.
    size_t folder = 0, empty = 0, stream = 0;
    // used counts the streams taken from the current folder and offset the data bytes before the
    // next one; both start again with each folder. stream runs on through all folders.
    uint64_t used = 0, offset = 0;
    for (size_t i = 0; i < a.files.size(); ++i) {
      SevenZipFile& f = a.files[i];
      if (emptyStream[i]) {
        // A file without data is a directory unless its bit says it is an empty file. With
        // emptyStream 0,1,1 and emptyFile 0,1 the second file is a directory and the third an
        // empty file.
        f.directory = !(empty < emptyFile.size() && emptyFile[empty]);
        f.anti = empty < anti.size() && anti[empty];
        ++empty;
        continue;
      }
      while (folder < a.folders.size() && used == a.folders[folder].streams) ++folder, used = 0, offset = 0;
      // The loop above has passed folders that are used up or hold no streams. Running out here
      // means more files with data than streams, and the header is refused.
      if (folder == a.folders.size() || stream >= sizes_.size()) return false;
      f.hasData = true;
      f.folder = folder;
      f.offset = offset;
      f.size = sizes_[stream];
      f.crc = crcs_[stream];
      f.crcDefined = crcDefined_[stream];
      // Files of a folder lie one after another in its unpacked data: sizes 30, 50 and 20 get
      // offsets 0, 30 and 80.
      offset += f.size;
      ++used, ++stream;
    }
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  // Once set it stays set, so a failed read cannot be hidden by later ones that succeed.
  bool bad_ = false;
  // The sizes and CRCs of the streams of the folders, in order, as the
  // streams info gave them.
  std::vector<uint64_t> sizes_;
  std::vector<uint32_t> crcs_;
  std::vector<bool> crcDefined_;
};

}  // namespace

// n counts 16-bit units, not bytes, and the result is UTF-8.
std::string FromUtf16Le(const unsigned char* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = uint32_t(p[2 * i] | p[2 * i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      const uint32_t low = uint32_t(p[2 * i + 2] | p[2 * i + 3] << 8);
      // A high and a low half make one character, and the second unit is skipped: D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600, four bytes in UTF-8.
      if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), ++i;
    }
    // A half left without its partner has no UTF-8 form and becomes the replacement character.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | c >> 18));
      out.push_back(char(0x80 | (c >> 12 & 0x3F)));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Gives the offset at which the archive starts, or UINT64_MAX when none is found. Unless
// atStartOnly is set, the first 1 MiB is searched too, for archives with other data in front.
uint64_t SevenZipSignature(const ImageFile& file, bool atStartOnly) {
  unsigned char first[6];
  if (file.ReadAll(0, first, 6) && std::memcmp(first, kSignature, 6) == 0) return 0;
  if (atStartOnly) return UINT64_MAX;
  std::vector<unsigned char> head(size_t(std::min<uint64_t>(file.Size(), 1 << 20)));
  if (!file.ReadAll(0, head.data(), head.size())) return UINT64_MAX;
  // The whole 32-byte start header has to fit, as the CRC test covers its bytes 12 to 31.
  for (size_t at = 1; at + 32 <= head.size(); ++at) {
    if (std::memcmp(&head[at], kSignature, 6) != 0) continue;
    // Six bytes can turn up by chance inside other data, so a match away from the start must also
    // have a correct start header CRC; otherwise the search goes on.
    if (Le32(&head[at + 8]) == Crc(&head[at + 12], 20)) return at;
  }
  return UINT64_MAX;
}

// The 32-byte start header holds its own CRC at 8, then the main header's offset from the end of
// these 32 bytes at 12, its size at 20 and its CRC at 28. On false the archive may be partly
// filled and is not to be used.
bool ReadSevenZip(const ImageFile& file, uint64_t base, SevenZipArchive& archive) {
  archive = SevenZipArchive();
  unsigned char start[32];
  if (!file.ReadAll(base, start, sizeof start) || std::memcmp(start, kSignature, 6) != 0) return false;
  if (Le32(start + 8) != Crc(start + 12, 20)) return false;
  const uint64_t offset = Le64(start + 12), size = Le64(start + 20);
  if (size == 0) return true;  // an empty archive
  // Size and offset are bounded one by one before they are added, so that large values cannot wrap
  // the sum round to a small one.
  if (size > kMaxHeader || offset > file.Size() || base + 32 + offset + size > file.Size()) return false;
  std::string header(static_cast<size_t>(size), '\0');
  if (!file.ReadAll(base + 32 + offset, header.data(), header.size())) return false;
  if (Crc(header.data(), header.size()) != Le32(start + 28)) return false;
  // A packed header is decoded as the streams before it say, and may
  // itself be packed again.
  const std::shared_ptr<const ImageFile> unowned(std::shared_ptr<const ImageFile>(), &file);
  // The limit stops a header that keeps unpacking to another packed one: the plain header may lie
  // behind at most three packed ones.
  for (int level = 0; level < 4; ++level) {
    if (header.empty()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(header.data());
    // Points into header, which is replaced at the end of a round, so each round makes a parser of
    // its own.
    HeaderParser parser(p + 1, header.size() - 1);
    if (p[0] == kHeader) {
      if (!parser.Header(archive)) return false;
      // Positions in the header count from the end of the start header; adding its place makes
      // dataStart an offset in the file.
      archive.dataStart += base + 32;
      return true;
    }
    if (p[0] != kEncodedHeader) return false;
    SevenZipArchive packed;
    if (!parser.StreamsInfo(packed) || packed.folders.empty()) return false;
    packed.dataStart += base + 32;
    const SevenZipFolder& f = packed.folders[0];
    // The size is checked before the buffer for it is allocated, and the CRC is required, as it is
    // compared with the unpacked header below.
    if (f.size > kMaxHeader || !f.crcDefined) return false;
    std::unique_ptr<SevenZipFolderReader> reader = SevenZipFolderReader::Open(unowned, packed, 0);
    if (!reader) return false;
    std::string unpacked(static_cast<size_t>(f.size), '\0');
    for (size_t got = 0; got < unpacked.size();) {
      const ssize_t n = reader->Read(unpacked.data() + got, unpacked.size() - got);
      if (n <= 0) return false;
      got += size_t(n);
    }
    if (Crc(unpacked.data(), unpacked.size()) != f.crc) return false;
    header = std::move(unpacked);
  }
  return false;
}

namespace {

// The coders of a folder in the order liblzma chains them (the one that
// makes the folder's data first, the one that reads the packed stream
// last), copies left out; false when they are not one chain of coders
// liblzma knows.
bool Chain(const SevenZipFolder& f, std::vector<const SevenZipCoder*>& chain, std::vector<lzma_vli>& filters) {
  chain.clear(), filters.clear();
  // Several packed streams, as BCJ2 has, cannot be a single chain.
  if (f.packedInputs.size() != 1) return false;
  for (const SevenZipCoder& c : f.coders)
    if (c.packedIn != 1 || c.unpackedOut != 1 || !FindMethod(c.method)) return false;
  // With one stream on either side of each coder, coder k's input and
  // output are both numbered k.
  uint64_t coder = f.coders.size();
  for (uint64_t out = 0; out < f.coders.size(); ++out)
    if (std::none_of(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& b) { return b.second == out; })) coder = out;
  // Goes from the folder's data back to the packed stream. With coder 0 an x86 filter, coder 1
  // LZMA, a pair of input 0 and output 1, and packed input 1, it starts at coder 0, follows the
  // pair to coder 1 and ends there. Bounding the steps by the number of coders ends it even when
  // pairs form a ring.
  for (size_t step = 0; step < f.coders.size(); ++step) {
    if (coder >= f.coders.size()) return false;
    const SevenZipCoder& c = f.coders[size_t(coder)];
    const lzma_vli filter = FindMethod(c.method)->filter;
    if (filter != LZMA_VLI_UNKNOWN) chain.push_back(&c), filters.push_back(filter);
    if (coder == f.packedInputs[0]) {
      // The packed end reached, every coder on the way. Only the last may
      // be LZMA or LZMA2, and it must be there unless all are copies.
      if (step + 1 != f.coders.size() || filters.size() > LZMA_FILTERS_MAX) return false;
      for (size_t k = 0; k < filters.size(); ++k) {
        const bool lzma = filters[k] == LZMA_FILTER_LZMA1 || filters[k] == LZMA_FILTER_LZMA2;
        // True for exactly the last position, so this refuses both LZMA further up and a chain
        // that ends in a mere filter. With copies alone the list is empty and passes.
        if (lzma != (k + 1 == filters.size())) return false;
      }
      return true;
    }
    auto pair = std::find_if(f.bindPairs.begin(), f.bindPairs.end(), [&](auto& b) { return b.first == coder; });
    if (pair == f.bindPairs.end()) return false;
    coder = pair->second;
  }
  return false;
}

// liblzma's filters for a chain, their options decoded from the coders'
// properties (free with FreeFilters); false when they do not decode.
bool MakeFilters(const SevenZipFolder& f, lzma_filter (&out)[LZMA_FILTERS_MAX + 1]) {
  std::vector<const SevenZipCoder*> chain;
  std::vector<lzma_vli> ids;
  // Every slot gets the end mark first, so the array is properly ended after each filter added,
  // and FreeFilters can be called whatever the outcome.
  for (lzma_filter& x : out) x = {LZMA_VLI_UNKNOWN, nullptr};
  if (!Chain(f, chain, ids)) return false;
  for (size_t k = 0; k < chain.size(); ++k) {
    out[k].id = ids[k];
    const std::string& p = chain[k]->properties;
    if (lzma_properties_decode(&out[k], nullptr, reinterpret_cast<const uint8_t*>(p.data()), p.size()) != LZMA_OK) {
      // Turns the failed slot back into the end mark: FreeFilters then frees the options decoded
      // before it and stops here.
      out[k].id = LZMA_VLI_UNKNOWN;
      return false;
    }
  }
  if (!chain.empty() && ids.back() == LZMA_FILTER_LZMA1) {
    // LZMA in 7z has no end mark: it ends at the size its output has.
    auto* options = static_cast<lzma_options_lzma*>(out[chain.size() - 1].options);
    // The chain points into f.coders, so the difference is the coder's number, which with one
    // output each is also the number of its output size.
    const size_t coder = size_t(chain.back() - f.coders.data());
    const uint64_t size = f.outputSizes[coder];
    out[chain.size() - 1].id = LZMA_FILTER_LZMA1EXT;
    // An end mark is accepted if there is one, but the size given here suffices without it.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = uint32_t(size);
    options->ext_size_high = uint32_t(size >> 32);
  }
  return true;
}

// Stops at the end mark. Filters without options hold nullptr, which free accepts; clearing the
// pointer makes a second call harmless.
void FreeFilters(lzma_filter (&filters)[LZMA_FILTERS_MAX + 1]) {
  for (lzma_filter& x : filters) {
    if (x.id == LZMA_VLI_UNKNOWN) break;
    free(x.options);
    x.options = nullptr;
  }
}

}  // namespace

namespace {

// A folder of one coder, LZMA or LZMA2, which the program's own decoder
// runs (lc up to 8 for LZMA, which liblzma does not take).
bool OwnDecoder(const SevenZipFolder& f) {
  // With no pairs and one stream on either side, the packed stream goes straight in and the
  // folder's data straight out, so there is no chain to work out.
  return f.coders.size() == 1 && f.bindPairs.empty() && f.packedInputs.size() == 1 && f.packedInputs[0] == 0 &&
         f.coders[0].packedIn == 1 && f.coders[0].unpackedOut == 1 &&
         (f.coders[0].method == "\x21" || f.coders[0].method == "\x03\x01\x01");
}

}  // namespace

// Looks at the kinds of coders and how they are joined, not at their properties; a folder that
// passes can still be refused by Open.
bool SevenZipDecodes(const SevenZipFolder& folder) {
  if (OwnDecoder(folder)) return true;
  std::vector<const SevenZipCoder*> chain;
  std::vector<lzma_vli> filters;
  return Chain(folder, chain, filters);
}

uint64_t SevenZipDecoderMemory(const SevenZipFolder& folder) {
  if (OwnDecoder(folder))
    return LzmaDecoder::Memory(folder.coders[0].method == "\x21", folder.coders[0].properties, folder.size);
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  // Stays at this value when the filters cannot be made, so a comparison with any lower limit
  // refuses the folder.
  uint64_t memory = UINT64_MAX;
  if (MakeFilters(folder, filters)) {
    memory = filters[0].id == LZMA_VLI_UNKNOWN ? 0 : lzma_raw_decoder_memusage(filters);
  }
  FreeFilters(filters);
  return memory;
}

// Walks the chunk headers of an LZMA2 stream without decoding it and lists the places where the
// dictionary is reset. The start of the folder is always the first entry, and whenever the walk
// fails or is given up it is the only one.
std::vector<SevenZipRestart> SevenZipRestarts(const ImageFile& file, const SevenZipArchive& archive, uint64_t folder) {
  std::vector<SevenZipRestart> restarts = {SevenZipRestart()};
  if (folder >= archive.folders.size()) return restarts;
  const SevenZipFolder& f = archive.folders[size_t(folder)];
  if (f.coders.size() != 1 || f.coders[0].method != "\x21" || !SevenZipDecodes(f)) return restarts;
  const uint64_t start = archive.dataStart + archive.packedOffsets[size_t(f.firstPacked)];
  const uint64_t size = archive.packedSizes[size_t(f.firstPacked)];
  std::vector<SevenZipRestart> found;
  // A stored chunk that resets the dictionary is a restart point when the
  // next LZMA chunk brings its properties, as liblzma needs after a reset.
  std::optional<SevenZipRestart> stored;
  uint64_t packed = 0, unpacked = 0;
  // 7-Zip's chunks hold up to 64 KB packed, 2 MB unpacked: a stream of very
  // many small ones is not walked (a read each).
  for (uint64_t chunks = 0; packed < size; ++chunks) {
    // A stream of 1 MiB may have about 2048 chunks before the walk is given up.
    if (chunks > size / 1024 + 1024) return restarts;
    unsigned char h[6];
    // The end mark or a small last chunk may leave fewer than six bytes, so each kind of chunk
    // checks that its own header fields were read.
    const size_t n = size_t(std::min<uint64_t>(sizeof h, size - packed));
    if (!file.ReadAll(start + packed, h, n)) return restarts;
    const unsigned char control = h[0];
    if (control == 0x00) break;  // the end
    uint64_t data = 0, header = 0, produced = 0;
    if (control == 0x01 || control == 0x02) {  // stored as it is
      if (n < 3) return restarts;
      // Sizes are stored less one, high byte first: 0x0F 0xFF means 4096 bytes. A stored chunk
      // takes as much packed as unpacked.
      header = 3, data = produced = (uint64_t(h[1]) << 8 | h[2]) + 1;
      // The first reset of a run of stored chunks is kept. One at the very start adds nothing, as
      // that entry is already in the list.
      if (control == 0x01 && unpacked > 0 && !stored) stored = SevenZipRestart{unpacked, packed};
    } else if (control >= 0x80) {
      if (n < 5) return restarts;
      // Bits 5 and 6 of the control byte say what is reset; from 2 on a property byte follows the
      // five others. So 0xA0 has a header of 5 bytes and 0xC0 one of 6.
      header = (control >> 5 & 3) >= 2 ? 6 : 5;
      // The low five bits of the control byte are the top of a 21-bit size: 0xE1 0x00 0x00 means
      // 65537 bytes.
      produced = (uint64_t(control & 0x1F) << 16 | uint64_t(h[1]) << 8 | h[2]) + 1;
      data = (uint64_t(h[3]) << 8 | h[4]) + 1;
      // An LZMA chunk that brings no properties relies on earlier ones, so a stored restart before
      // it is dropped by the reset below.
      if (stored && control >= 0xC0) found.push_back(*stored);
      stored.reset();
      // A dictionary reset with new properties: liblzma starts there.
      if (control >= 0xE0 && unpacked > 0) found.push_back({unpacked, packed});
    } else {
      return restarts;  // no such chunk
    }
    packed += header + data;
    unpacked += produced;
  }
  // The points found count only if the chunks fit in the packed stream and add up to the folder's
  // size; otherwise the offsets cannot be relied on.
  if (packed > size || unpacked != f.size) return restarts;
  // Nothing but stored chunks follow this one, so no properties are missing.
  if (stored) found.push_back(*stored);
  restarts.insert(restarts.end(), found.begin(), found.end());
  return restarts;
}

// Makes a reader that starts at `from`, a pair of matching places in the packed and the unpacked
// data such as SevenZipRestarts gives. Gives nullptr when the folder cannot be decoded, its
// properties are refused or the decoder would need more than kDecoderMemory.
std::unique_ptr<SevenZipFolderReader> SevenZipFolderReader::Open(std::shared_ptr<const ImageFile> file,
                                                                 const SevenZipArchive& archive, uint64_t folder,
                                                                 SevenZipRestart from) {
  if (folder >= archive.folders.size()) return nullptr;
  const SevenZipFolder& f = archive.folders[size_t(folder)];
  const uint64_t packed = f.firstPacked;
  if (!SevenZipDecodes(f) || packed >= archive.packedSizes.size()) return nullptr;
  std::unique_ptr<SevenZipFolderReader> r(new SevenZipFolderReader());
  r->file_ = std::move(file);
  r->folder_ = folder;
  r->packedAt_ = archive.dataStart + archive.packedOffsets[size_t(packed)];
  r->packedSize_ = archive.packedSizes[size_t(packed)];
  r->size_ = f.size;
  if (from.packed > r->packedSize_ || from.unpacked > r->size_) return nullptr;
  r->packedRead_ = from.packed;
  r->position_ = from.unpacked;
  if (OwnDecoder(f)) {
    // The source below keeps this plain pointer. The reader lives on the heap and owns the
    // decoder, so the pointer stays good when the unique_ptr is moved to the caller.
    SevenZipFolderReader* reader = r.get();
    r->lzma_ =
        LzmaDecoder::Make(f.coders[0].method == "\x21", f.coders[0].properties, r->size_ - r->position_, kDecoderMemory,
                          [reader](unsigned char* into, size_t n) -> ssize_t {
                            // Cut to the rest of this folder's packed stream, as the bytes behind
                            // it belong to others. At its end n is 0, no read is made, and the 0
                            // returned tells the decoder that the input is over.
                            n = size_t(std::min<uint64_t>(n, reader->packedSize_ - reader->packedRead_));
                            size_t got = 0;
                            if (n && !reader->file_->ReadAt(reader->packedAt_ + reader->packedRead_, into, n, got))
                              return -1;
                            reader->packedRead_ += got;
                            return ssize_t(got);
                          });
    if (!r->lzma_) return nullptr;
    return r;
  }
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  bool ok = MakeFilters(f, filters);
  // An empty filter array after success means copies alone, for which no liblzma decoder is
  // needed.
  r->copy_ = ok && filters[0].id == LZMA_VLI_UNKNOWN;
  if (ok && !r->copy_) {
    ok = lzma_raw_decoder_memusage(filters) <= kDecoderMemory && lzma_raw_decoder(&r->stream_, filters) == LZMA_OK;
    // Tells the destructor that stream_ holds a decoder to be ended.
    r->started_ = ok;
  }
  FreeFilters(filters);
  if (!ok) return nullptr;
  return r;
}

SevenZipFolderReader::~SevenZipFolderReader() {
  if (started_) lzma_end(&stream_);
}

// Gives the packed bytes from the current place on and their number in n. Read takes nullptr as a
// failure and an n of 0 as the end of the packed stream.
const unsigned char* SevenZipFolderReader::Input(size_t& n) {
  return window_.At(*file_, packedAt_ + packedRead_, packedSize_ - packedRead_, n);
}

// Gives all count bytes, or fewer just where the folder's data ends; 0 means the end and -1 a
// failure, after which the contents of the buffer are not to be used.
ssize_t SevenZipFolderReader::Read(void* buffer, size_t count) {
  count = size_t(std::min<uint64_t>(count, size_ - position_));
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (lzma_) {
    if (!lzma_->Read(out, count)) return -1;
    position_ += count;
    return ssize_t(count);
  }
  if (copy_) {
    if (!window_.Copy(*file_, packedAt_ + packedRead_, packedSize_ - packedRead_, out, count)) return -1;
    packedRead_ += count;
    position_ += count;
    return ssize_t(count);
  }
  stream_.next_out = out;
  stream_.avail_out = count;
  while (stream_.avail_out > 0) {
    size_t n;
    const unsigned char* p = Input(n);
    if (!p) return -1;
    stream_.next_in = p;
    stream_.avail_in = n;
    const size_t room = stream_.avail_out;
    // With no input left liblzma is told to finish, so that it gives out what it still holds.
    const lzma_ret r = lzma_code(&stream_, n == 0 ? LZMA_FINISH : LZMA_RUN);
    // Counts the bytes liblzma took; those it left are offered again in the next round.
    packedRead_ += n - stream_.avail_in;
    if (r == LZMA_STREAM_END) break;
    if (r != LZMA_OK) return -1;
    if (n == 0 && stream_.avail_out == room) return -1;  // the packed stream ended early
  }
  const size_t got = count - stream_.avail_out;
  // Data that ends before its size is damaged.
  if (got < count) return -1;
  position_ += got;
  return ssize_t(got);
}

// Moves n bytes ahead by decoding them, as a compressed stream has no other way forward from its
// current place. LzmaDecoder drops the data itself, while the other ways go through a scratch
// buffer. False when the data ends first or cannot be decoded.
bool SevenZipFolderReader::Skip(uint64_t n) {
  if (lzma_) {
    if (n > size_ - position_ || !lzma_->Read(nullptr, size_t(n))) return false;
    position_ += n;
    return true;
  }
  unsigned char scratch[64 * 1024];
  while (n > 0) {
    const ssize_t got = Read(scratch, size_t(std::min<uint64_t>(n, sizeof scratch)));
    if (got <= 0) return false;
    n -= uint64_t(got);
  }
  return true;
}

}  // namespace volumes
