// LZMA and LZMA2 data of a 7z folder decoded twice: by the program's own
// decoder (volumes/lzma_decoder.h), read in pieces of changing sizes from a
// source that gives its bytes in pieces too, and by liblzma as the 7z reader
// ran it before (a raw decoder; LZMA with the data's size and an end mark
// allowed). Each gives the bytes it returned before any failure.
#pragma once

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "volumes/lzma_decoder.h"

namespace testing_support {

struct Decoded {
  bool made = false;  // the decoder started (valid properties, memory enough)
  bool ok = false;    // every byte of the size given
  std::string bytes;  // what it returned, all of it or up to its failure
};

// The program's decoder; `shape` varies the sizes of the source's pieces
// and of the reads.
inline Decoded OwnLzmaDecode(bool lzma2, std::string_view properties, std::string_view packed, uint64_t size,
                             unsigned shape = 0, uint64_t memoryLimit = 128 << 20) {
  Decoded d;
  size_t at = 0;
  unsigned turn = shape;
  auto source = [&](unsigned char* into, size_t n) -> ssize_t {
    static const size_t kPieces[] = {1 << 20, 3, 70000, 1, 4096, 65, 1 << 20, 200};
    n = std::min({n, packed.size() - at, kPieces[turn++ % 8]});
    std::memcpy(into, packed.data() + at, n);
    at += n;
    return ssize_t(n);
  };
  auto decoder = volumes::LzmaDecoder::Make(lzma2, properties, size, memoryLimit, source);
  if (!decoder) return d;
  d.made = true;
  static const size_t kReads[] = {1 << 16, 1, 7, 100000, 4096, 3, 1 << 22, 513};
  std::string piece;
  for (unsigned k = shape; d.bytes.size() < size; ++k) {
    piece.resize(size_t(std::min<uint64_t>(kReads[k % 8], size - d.bytes.size())));
    if (!decoder->Read(reinterpret_cast<unsigned char*>(piece.data()), piece.size())) return d;
    d.bytes += piece;
  }
  d.ok = true;
  return d;
}

// liblzma's raw decoder on the same stream.
inline Decoded LiblzmaDecode(bool lzma2, std::string_view properties, std::string_view packed, uint64_t size) {
  Decoded d;
  lzma_filter filters[2] = {{lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(properties.data()),
                             properties.size()) != LZMA_OK)
    return d;
  if (!lzma2) {
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = uint32_t(size);
    options->ext_size_high = uint32_t(size >> 32);
  }
  lzma_stream stream = LZMA_STREAM_INIT;
  const bool started = lzma_raw_decoder_memusage(filters) <= (128 << 20) &&
                       lzma_raw_decoder(&stream, filters) == LZMA_OK;
  free(filters[0].options);
  if (!started) return d;
  d.made = true;
  d.bytes.resize(size_t(size));
  stream.next_in = reinterpret_cast<const uint8_t*>(packed.data());
  stream.avail_in = packed.size();
  stream.next_out = reinterpret_cast<uint8_t*>(d.bytes.data());
  stream.avail_out = d.bytes.size();
  lzma_ret r = LZMA_OK;
  while (stream.avail_out > 0 && r == LZMA_OK) {
    const size_t room = stream.avail_out, left = stream.avail_in;
    r = lzma_code(&stream, LZMA_FINISH);
    if (r == LZMA_OK && stream.avail_out == room && stream.avail_in == left) break;  // no progress
  }
  d.bytes.resize(d.bytes.size() - stream.avail_out);
  d.ok = d.bytes.size() == size && (r == LZMA_OK || r == LZMA_STREAM_END);
  lzma_end(&stream);
  return d;
}

// Whether the two agree as the 7z reader needs: where both read the whole
// data, the same bytes; else the bytes both returned the same. Empty when
// they agree, else what differs.
inline std::string Disagreement(const Decoded& own, const Decoded& reference) {
  const size_t n = std::min(own.bytes.size(), reference.bytes.size());
  for (size_t i = 0; i < n; ++i)
    if (own.bytes[i] != reference.bytes[i]) return "byte " + std::to_string(i) + " differs";
  if (own.ok && reference.ok && own.bytes.size() != reference.bytes.size()) return "sizes differ";
  return {};
}

}  // namespace testing_support
