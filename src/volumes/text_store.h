// Names kept as views into blocks that never move, so that the tables which
// point at them hold no strings of their own. Blocks grow with what is
// stored (4 KB up to 1 MB); a longer name gets a block of its own size.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace volumes {

class TextStore {
 public:
  std::string_view Store(std::string_view text) {
    if (text.empty()) return {};
    if (room_ < text.size()) {
      room_ = std::max(text.size(), std::min<size_t>(std::max<size_t>(stored_, 4096), 1 << 20));
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
      free_ = blocks_.back().get();
    }
    char* at = free_;
    std::memcpy(at, text.data(), text.size());
    free_ += text.size();
    room_ -= text.size();
    stored_ += text.size();
    return {at, text.size()};
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  size_t room_ = 0;    // free bytes at free_
  size_t stored_ = 0;  // bytes stored in all
};

}  // namespace volumes
