// The program's LZMA and LZMA2 decoder against liblzma's: streams that
// liblzma's encoder and 7-Zip made (levels, dictionaries, lc/lp/pb, stored
// chunks, resets of state, properties and dictionary between chunks) give
// the same bytes read in any pieces; cut, damaged and forged streams are a
// failure, and where liblzma finds no damage in a changed stream the bytes
// are the same.
#include "volumes/lzma_decoder.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/image_files.h"
#include "support/lzma_reference.h"
#include "volumes/image_file.h"
#include "volumes/seven_zip.h"

namespace {

using testing_support::Decoded;
using testing_support::Disagreement;
using testing_support::HaveTool;
using testing_support::LiblzmaDecode;
using testing_support::OwnLzmaDecode;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 23);
  return s;
}

// Words from a small vocabulary, with numbers: long and short matches,
// literals after matches.
std::string Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"picture ", "browse ", "drive ", "folder\n", "GIF ",
                                       "PCX ",     "the ",    "of ",    "palette ", "colour "};
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245 + 12345;
    s += kWords[(seed >> 16) % 10];
    if ((seed >> 8) % 7 == 0) s += std::to_string(seed % 100000);
  }
  s.resize(n);
  return s;
}

// Runs of bytes with small steps and repeats a few bytes back (rep matches,
// short reps, matched literals).
std::string Steps(size_t n, uint32_t seed) {
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245 + 12345;
    const size_t len = 1 + (seed >> 20) % 9;
    if (s.size() > 16 && seed % 3 == 0) {
      const size_t back = 1 + (seed >> 9) % 16;
      for (size_t i = 0; i < len; ++i) s.push_back(s[s.size() - back]);
    } else {
      for (size_t i = 0; i < len; ++i) s.push_back(char((seed >> 12) + i * 3));
    }
  }
  s.resize(n);
  return s;
}

struct Stream {
  bool lzma2 = true;
  std::string properties;  // as 7z stores them
  std::string packed;
};

// liblzma's raw encoder; parts are encoded one after another, the options
// changed before each (the properties of the first stay the stream's).
Stream Encode(bool lzma2, const std::vector<std::pair<lzma_options_lzma, std::string>>& parts) {
  Stream s;
  s.lzma2 = lzma2;
  lzma_options_lzma first = parts[0].first;
  lzma_filter filters[2] = {{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &first}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t size = 0;
  EXPECT_EQ(lzma_properties_size(&size, filters), LZMA_OK);
  s.properties.resize(size);
  EXPECT_EQ(lzma_properties_encode(filters, reinterpret_cast<uint8_t*>(s.properties.data())), LZMA_OK);
  lzma_stream z = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&z, filters), LZMA_OK);
  std::string out(1 << 16, '\0');
  auto drain = [&](const std::string& in, lzma_action action) {
    z.next_in = reinterpret_cast<const uint8_t*>(in.data());
    z.avail_in = in.size();
    for (;;) {
      z.next_out = reinterpret_cast<uint8_t*>(out.data());
      z.avail_out = out.size();
      const lzma_ret r = lzma_code(&z, action);
      s.packed.append(out.data(), out.size() - z.avail_out);
      if (r == LZMA_STREAM_END || (action == LZMA_RUN && z.avail_in == 0)) return;
      if (r != LZMA_OK) {
        ADD_FAILURE() << "encoder: " << r;
        return;
      }
      if (action == LZMA_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0) return;
    }
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      lzma_options_lzma next = parts[i].first;
      lzma_filter update[2] = {{LZMA_FILTER_LZMA2, &next}, {LZMA_VLI_UNKNOWN, nullptr}};
      EXPECT_EQ(lzma_filters_update(&z, update), LZMA_OK);
    }
    drain(parts[i].second, i + 1 == parts.size() ? LZMA_FINISH : LZMA_SYNC_FLUSH);
  }
  lzma_end(&z);
  return s;
}

lzma_options_lzma Options(uint32_t preset, uint32_t lc = 3, uint32_t lp = 0, uint32_t pb = 2, uint32_t dict = 0) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, preset);
  o.lc = lc, o.lp = lp, o.pb = pb;
  if (dict) o.dict_size = dict;
  return o;
}

// Both decoders on the stream, read in several shapes: both whole and the
// same bytes, the data's own.
void ExpectSame(const Stream& s, const std::string& data) {
  const Decoded reference = LiblzmaDecode(s.lzma2, s.properties, s.packed, data.size());
  ASSERT_TRUE(reference.ok);
  ASSERT_EQ(reference.bytes, data);
  for (unsigned shape = 0; shape < 3; ++shape) {
    const Decoded own = OwnLzmaDecode(s.lzma2, s.properties, s.packed, data.size(), shape);
    ASSERT_TRUE(own.ok) << "shape " << shape;
    EXPECT_TRUE(own.bytes == data) << "shape " << shape;
  }
}

TEST(LzmaDecoder, StreamsOfLiblzmasEncoderDecodeAsLiblzmaDecodesThem) {
  const std::string text = Text(300000, 1), noise = Noise(200000, 2), steps = Steps(150000, 3);
  const std::string mixed = text.substr(0, 100000) + noise.substr(0, 150000) + steps + text;
  struct Case {
    const char* name;
    bool lzma2;
    lzma_options_lzma options;
    const std::string& data;
  } cases[] = {
      {"LZMA2 -0 text", true, Options(0), text},
      {"LZMA2 -6 mixed (stored chunks)", true, Options(6), mixed},
      {"LZMA2 -9e steps", true, Options(9 | LZMA_PRESET_EXTREME), steps},
      {"LZMA2 4 KB dictionary, mixed", true, Options(6, 3, 0, 2, 4096), mixed},
      {"LZMA2 lc0 lp4 pb4", true, Options(6, 0, 4, 4), mixed},
      {"LZMA2 lc4 lp0 pb0", true, Options(3, 4, 0, 0), text},
      {"LZMA2 lc1 lp2 pb3, 64 KB dictionary", true, Options(5, 1, 2, 3, 65536), mixed},
      {"LZMA2 noise", true, Options(6), noise},
      {"LZMA -1 text", false, Options(1), text},
      {"LZMA -6 mixed", false, Options(6), mixed},
      {"LZMA lc0 lp4 pb4, 4 KB dictionary", false, Options(6, 0, 4, 4, 4096), mixed},
      {"LZMA lc4 pb0 steps", false, Options(9, 4, 0, 0), steps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSame(Encode(c.lzma2, {{c.options, c.data}}), c.data);
  }
  // A byte, and nothing: the smallest streams.
  ExpectSame(Encode(true, {{Options(6), "x"}}), "x");
  ExpectSame(Encode(false, {{Options(6), "x"}}), "x");
}

TEST(LzmaDecoder, Lzma2StreamsWithResetsBetweenChunksDecodeAsLiblzmaDecodesThem) {
  const std::string a = Text(90000, 4), b = Noise(70000, 5), c = Steps(120000, 6);
  // New lc/lp/pb between parts (a chunk with new properties and a state
  // reset), stored chunks between LZMA chunks (a state reset after them),
  // sync flushes (chunks that reset nothing).
  ExpectSame(
      Encode(true,
             {{Options(6, 3, 0, 2), a}, {Options(6, 0, 2, 1), b}, {Options(6, 4, 0, 4), c}, {Options(6, 1, 1, 0), a}}),
      a + b + c + a);
  ExpectSame(Encode(true, {{Options(2), a}, {Options(2), a.substr(5)}, {Options(2), c}}), a + a.substr(5) + c);
  // Two streams joined, the first's end mark dropped: the second's first
  // chunk resets the dictionary in the middle, at a position that is not a
  // multiple of 16.
  const std::string first = a.substr(0, 77777);
  Stream one = Encode(true, {{Options(6), first}});
  const Stream two = Encode(true, {{Options(6, 0, 4, 4), c}});
  ASSERT_EQ(one.packed.back(), '\0');
  one.packed.pop_back();
  one.packed += two.packed;
  ExpectSame(one, first + c);
  // A stored chunk that resets the dictionary, then an LZMA chunk with
  // properties, as 7-Zip starts a block: made by hand from a stream of b.
  Stream stored = Encode(true, {{Options(6), c}});
  std::string head = "\x01";
  head += char(0x00), head += char(0x09), head += b.substr(0, 10);
  stored.packed = head + stored.packed;
  ExpectSame(stored, b.substr(0, 10) + c);
}

// The data 7-Zip makes, folder by folder through the 7z reader, beside
// liblzma on the same packed streams.
TEST(LzmaDecoder, FoldersOf7ZipDecodeAsLiblzmaDecodesThem) {
  if (!HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed (make deps installs it)";
  TempDir dir;
  WriteFile(dir / "in/text.txt", Text(400000, 7));
  WriteFile(dir / "in/noise.bin", Noise(300000, 8));
  WriteFile(dir / "in/steps.bin", Steps(200000, 9));
  const char* const options[] = {"-mx=1",
                                 "-mx=5",
                                 "-mx=9",
                                 "-mx=5 -ms=off",
                                 "-m0=LZMA -mx=3",
                                 "-m0=LZMA -mx=9",
                                 "-m0=LZMA2:d=64k -mx=5",
                                 "-m0=LZMA:d=4k:lc=0:lp=4:pb=4",
                                 "-m0=LZMA:lc=8:lp=0:pb=0",
                                 "-m0=LZMA2:lc=0:lp=4:pb=0",
                                 "-m0=LZMA2:d=1m -mmt=4 -ms=on"};
  for (const char* o : options) {
    SCOPED_TRACE(o);
    const std::string path = dir / "made.7z";
    std::filesystem::remove(path);
    ASSERT_TRUE(Shell("cd " + (dir / "in") + " && 7zz a -bd " + o + " ../made.7z . >/dev/null"));
    std::string error;
    std::shared_ptr<volumes::ImageFile> file = volumes::ImageFile::Open(path, error);
    ASSERT_TRUE(file) << error;
    volumes::SevenZipArchive archive;
    ASSERT_TRUE(volumes::ReadSevenZip(*file, 0, archive));
    ASSERT_FALSE(archive.folders.empty());
    for (size_t k = 0; k < archive.folders.size(); ++k) {
      const volumes::SevenZipFolder& f = archive.folders[k];
      ASSERT_EQ(f.coders.size(), 1u);
      const bool lzma2 = f.coders[0].method == "\x21";
      std::string packed(size_t(archive.packedSizes[size_t(f.firstPacked)]), '\0');
      ASSERT_TRUE(file->ReadAll(archive.dataStart + archive.packedOffsets[size_t(f.firstPacked)], packed.data(),
                                packed.size()));
      Decoded reference = LiblzmaDecode(lzma2, f.coders[0].properties, packed, f.size);
      const Decoded own = OwnLzmaDecode(lzma2, f.coders[0].properties, packed, f.size, unsigned(k));
      ASSERT_TRUE(own.ok);
      if (std::string(o).find("lc=8") != std::string::npos) {
        // liblzma takes lc + lp up to 4: the files' CRCs tell.
        EXPECT_FALSE(reference.made);
        for (const volumes::SevenZipFile& entry : archive.files) {
          if (!entry.hasData || entry.folder != k) continue;
          EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(own.bytes.data() + entry.offset), uInt(entry.size)),
                    entry.crc);
        }
        reference = own;
      }
      ASSERT_TRUE(reference.ok);
      EXPECT_TRUE(own.bytes == reference.bytes);
      // The reader on its way through the folder, from each restart point.
      for (const volumes::SevenZipRestart& at : volumes::SevenZipRestarts(*file, archive, k)) {
        auto reader = volumes::SevenZipFolderReader::Open(file, archive, k, at);
        ASSERT_TRUE(reader);
        std::string got(size_t(f.size - at.unpacked), '\0');
        ASSERT_EQ(reader->Read(got.data(), got.size()), ssize_t(got.size()));
        EXPECT_TRUE(got == reference.bytes.substr(size_t(at.unpacked))) << "from " << at.unpacked;
      }
    }
  }
}

// The offsets of an LZMA2 stream's chunk headers.
std::vector<size_t> Chunks(const std::string& s) {
  std::vector<size_t> at;
  for (size_t p = 0; p < s.size() && s[p] != 0;) {
    const auto c = static_cast<unsigned char>(s[p]);
    at.push_back(p);
    if (c <= 2) {
      p += 3 + (size_t(static_cast<unsigned char>(s[p + 1])) << 8 | static_cast<unsigned char>(s[p + 2])) + 1;
    } else {
      p += (c >= 0xC0 ? 6 : 5) +
           (size_t(static_cast<unsigned char>(s[p + 3])) << 8 | static_cast<unsigned char>(s[p + 4])) + 1;
    }
  }
  return at;
}

TEST(LzmaDecoder, CutDamagedAndForgedStreamsFail) {
  const std::string text = Text(200000, 10);
  const std::string data = text.substr(0, 60000) + Noise(70000, 11) + text.substr(60000);
  const Stream good = Encode(true, {{Options(6), data.substr(0, 60000)},
                                    {Options(6), data.substr(60000, 70000)},
                                    {Options(6), data.substr(130000)}});
  const Stream lzma = Encode(false, {{Options(6), data}});
  const std::vector<size_t> chunks = Chunks(good.packed);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(static_cast<unsigned char>(good.packed[chunks[1]]), 0x01 + 1);  // the noise, stored
  auto with = [](std::string s, size_t at, unsigned char b) {
    s[at] = char(b);
    return s;
  };
  // A stream whose matches reach into a dictionary it was made with and
  // that the decoder does not have.
  lzma_options_lzma preset = Options(6);
  preset.preset_dict = reinterpret_cast<const uint8_t*>(text.data());
  preset.preset_dict_size = 65536;
  const std::string tail = text.substr(1000, 30000);
  const Stream beyond = Encode(true, {{preset, tail}});
  Stream beyondLzma = Encode(false, {{preset, tail}});
  const std::string third = good.packed.substr(chunks[2]);
  struct Case {
    const char* name;
    bool lzma2;
    std::string properties, packed;
    uint64_t size;
  } cases[] = {
      {"cut in half", true, good.properties, good.packed.substr(0, good.packed.size() / 2), data.size()},
      {"cut by a byte", true, good.properties, good.packed.substr(0, good.packed.size() - 2), data.size()},
      {"cut in a stored chunk", true, good.properties, good.packed.substr(0, chunks[1] + 100), data.size()},
      {"a chunk header only", true, good.properties, good.packed.substr(0, 4), data.size()},
      {"nothing", true, good.properties, "", data.size()},
      {"the end before the size", true, good.properties, good.packed, data.size() + 1},
      {"first chunk resets no dictionary", true, good.properties, with(good.packed, 0, 0xC0), data.size()},
      {"first chunk resets state only", true, good.properties, with(good.packed, 0, 0xA0), data.size()},
      {"first chunk stored without a reset", true, good.properties, "\x02\x00\x01xy", 2},
      {"stored, then LZMA without properties", true, good.properties,
       std::string("\x01\x00\x00x", 4) + with(third, 0, 0xA0 | (third[0] & 0x1F)), data.size()},
      {"no such chunk", true, good.properties, with(good.packed, chunks[1], 0x03), data.size()},
      {"no such chunk 0x7F", true, good.properties, with(good.packed, chunks[2], 0x7F), data.size()},
      {"properties byte 225", true, good.properties, with(good.packed, 5, 225), data.size()},
      {"lc + lp over 4", true, good.properties, with(good.packed, 5, (2 * 5 + 1) * 9 + 4), data.size()},
      {"unpacked size forged larger", true, good.properties,
       with(good.packed, 2, static_cast<unsigned char>(good.packed[2] + 1)), data.size()},
      {"unpacked size forged smaller", true, good.properties,
       with(good.packed, 2, static_cast<unsigned char>(good.packed[2] - 1)), data.size()},
      {"packed size forged larger", true, good.properties,
       with(good.packed, 4, static_cast<unsigned char>(good.packed[4] + 1)), data.size()},
      {"packed size forged smaller", true, good.properties,
       with(good.packed, 4, static_cast<unsigned char>(good.packed[4] - 1)), data.size()},
      {"stored size forged", true, good.properties,
       with(good.packed, chunks[1] + 1, static_cast<unsigned char>(good.packed[chunks[1] + 1] + 0x40)), data.size()},
      {"the coder's first byte not 0", true, good.properties, with(good.packed, 6, 1), data.size()},
      {"distances beyond the data", true, beyond.properties, beyond.packed, tail.size()},
      {"LZMA: distances beyond the data", false, beyondLzma.properties, beyondLzma.packed, tail.size()},
      {"LZMA: cut", false, lzma.properties, lzma.packed.substr(0, lzma.packed.size() / 3), data.size()},
      {"LZMA: cut at its last bytes", false, lzma.properties, lzma.packed.substr(0, lzma.packed.size() - 12),
       data.size()},
      {"LZMA: the end mark before the size", false, lzma.properties, lzma.packed, data.size() + 10},
      {"LZMA: properties byte 225", false, with(lzma.properties, 0, 225), lzma.packed, data.size()},
      {"LZMA2: dictionary byte 41", true, "\x29", good.packed, data.size()},
      {"LZMA2: a 4 GB dictionary for 4 GB", true, "\x28", good.packed, uint64_t(1) << 32},
      {"LZMA: a 4 GB dictionary for 4 GB", false, with(lzma.properties, 4, 0xFF), lzma.packed, uint64_t(1) << 32},
      {"LZMA: properties cut", false, lzma.properties.substr(0, 4), lzma.packed, data.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded own = OwnLzmaDecode(c.lzma2, c.properties, c.packed, c.size);
    EXPECT_FALSE(own.ok);
    EXPECT_EQ(Disagreement(own, LiblzmaDecode(c.lzma2, c.properties, c.packed, c.size)), "");
  }
}

// A stream cut in its last bytes (its end mark, the coder's flush, the
// chunk's end) is read whole exactly when liblzma reads it whole: the data
// needs no byte after its last bit.
TEST(LzmaDecoder, AStreamCutAfterItsDataIsReadAsLiblzmaReadsIt) {
  const std::string data = Text(5000, 16) + Noise(3000, 17);
  const Stream streams[] = {Encode(true, {{Options(6), data}}), Encode(false, {{Options(6), data}})};
  for (const Stream& s : streams) {
    for (size_t cut = 1; cut <= 16; ++cut) {
      SCOPED_TRACE(std::string(s.lzma2 ? "LZMA2" : "LZMA") + " less " + std::to_string(cut));
      const std::string packed = s.packed.substr(0, s.packed.size() - cut);
      const Decoded reference = LiblzmaDecode(s.lzma2, s.properties, packed, data.size());
      const Decoded own = OwnLzmaDecode(s.lzma2, s.properties, packed, data.size(), unsigned(cut));
      EXPECT_EQ(own.ok, reference.ok);
      EXPECT_EQ(Disagreement(own, reference), "");
    }
  }
  // One byte of LZMA in the five bytes that start its coder: its last bit
  // leaves the range under 2^24, and no byte after it is read.
  const std::string properties("\x5d\x00\x07\x7a\x00", 5);
  const std::string packed("\x00\x23\x9a\x87\xbe", 5);
  EXPECT_TRUE(LiblzmaDecode(false, properties, packed, 1).ok);
  EXPECT_TRUE(OwnLzmaDecode(false, properties, packed, 1, 1).ok);
}

// The dictionary is as large as the data needs, not as its properties say:
// a 1 GB dictionary for 100 KB of data takes about 100 KB and the memory
// for the coder, and the limit refuses what would take more.
TEST(LzmaDecoder, TheDictionaryIsNoLargerThanTheData) {
  const std::string data = Text(100000, 15);
  Stream s = Encode(true, {{Options(6), data}});
  s.properties = "\x24";  // 1 GB: the stream decodes the same with any dictionary of its size or more
  EXPECT_LT(volumes::LzmaDecoder::Memory(true, s.properties, data.size()), uint64_t(400) << 10);
  const Decoded own = OwnLzmaDecode(true, s.properties, s.packed, data.size(), 0, uint64_t(400) << 10);
  EXPECT_TRUE(own.ok);
  EXPECT_TRUE(own.bytes == data);
  EXPECT_FALSE(OwnLzmaDecode(true, s.properties, s.packed, uint64_t(1) << 30, 0, volumes::kDecoderMemory).made);
}

// Every byte of a stream changed in turn (and a few at once): where liblzma
// reads the changed stream through, or as far as it reads, the same bytes.
TEST(LzmaDecoder, ChangedStreamsGiveLiblzmasBytesAsFarAsBothRead) {
  const std::string data = Steps(3000, 12) + Text(3000, 13) + Noise(600, 14);
  const Stream streams[] = {Encode(true, {{Options(6, 0, 2, 1), data}}), Encode(false, {{Options(6, 1, 1, 2), data}})};
  for (const Stream& s : streams) {
    for (size_t at = 0; at < s.packed.size(); ++at) {
      for (int x : {0x01, 0x80, 0xFF}) {
        std::string changed = s.packed;
        changed[at] = char(changed[at] ^ x);
        if (at % 5 == 0) changed[(at * 7) % changed.size()] ^= 0x10;
        const Decoded own = OwnLzmaDecode(s.lzma2, s.properties, changed, data.size(), unsigned(at));
        const Decoded reference = LiblzmaDecode(s.lzma2, s.properties, changed, data.size());
        ASSERT_EQ(Disagreement(own, reference), "") << (s.lzma2 ? "LZMA2" : "LZMA") << " at " << at;
      }
    }
  }
}

}  // namespace
