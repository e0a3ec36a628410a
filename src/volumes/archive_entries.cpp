#include "volumes/archive_entries.h"

#include <algorithm>
#include <cstring>

namespace volumes {

void EntryStore::Keep(uint64_t entry, std::shared_ptr<const std::string> data, size_t bound) {
  if (!data || data->size() > std::min(kKeepEntry, bound)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (kept_.count(entry)) return;
  while (keptBytes_ + data->size() > bound && !keptOrder_.empty()) {
    auto first = kept_.find(keptOrder_.front());
    keptBytes_ -= first->second->size();
    kept_.erase(first);
    keptOrder_.pop_front();
  }
  keptBytes_ += data->size();
  kept_.emplace(entry, std::move(data));
  keptOrder_.push_back(entry);
}

std::shared_ptr<const std::string> EntryStore::Kept(uint64_t entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = kept_.find(entry);
  return it == kept_.end() ? nullptr : it->second;
}

void EntryStore::Park(Parked p) {
  std::lock_guard<std::mutex> lock(mutex_);
  parked_ = std::move(p);
}

bool EntryStore::Unpark(uint64_t index, Parked& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!parked_ || parked_->index != index) return false;
  p = std::move(*parked_);
  parked_.reset();
  return true;
}

namespace {

// An open file keeps what it has read of its entry up to this size, so that
// reading it again (a picture drawn after its header was read, an animation
// that loops) does not decompress again.
constexpr size_t kRetain = 32 << 20;

// A file of an archive, read forward from its entry and kept as it is read
// (up to kRetain): a read before the position reached comes from what was
// kept, or else starts the entry over.
class EntryFile final : public VolumeFile {
 public:
  // size: as stored, or UINT64_MAX when the archive does not tell.
  EntryFile(std::shared_ptr<EntryStore> state, uint64_t index, uint64_t size)
      : state_(std::move(state)),
        index_(index),
        size_(uint32_t(std::min<uint64_t>(size, UINT32_MAX))),
        sizeKnown_(size != UINT64_MAX),
        kept_(state_->Kept(index)) {}
  ~EntryFile() override {
    if (reader_) state_->Park({index_, std::move(reader_), std::move(data_), at_, ended_, retaining_, kept_});
  }

  uint32_t Size() const override { return size_; }
  VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    got = 0;
    if (position >= size_) return VolumeStatus::Ok();
    count = uint16_t(std::min<uint32_t>(count, size_ - position));
    auto* out = static_cast<char*>(buffer);
    if (!kept_ && !reader_ && at_ == 0) {
      // This entry's reader parked by the file of it closed last.
      EntryStore::Parked p;
      if (state_->Unpark(index_, p)) {
        reader_ = std::move(p.reader);
        data_ = std::move(p.data);
        at_ = p.at;
        ended_ = p.ended;
        retaining_ = p.retaining;
        kept_ = std::move(p.whole);
      }
    }
    if (kept_) {
      if (position < kept_->size()) {
        got = uint16_t(std::min<size_t>(count, kept_->size() - position));
        std::memcpy(out, kept_->data() + position, got);
      }
      return VolumeStatus::Ok();
    }
    if (position < at_ && !retaining_) Restart();
    if (retaining_ && position < at_) {
      got = uint16_t(std::min<uint64_t>(count, at_ - position));
      std::memcpy(out, data_.data() + position, got);
      if (got == count || ended_) return VolumeStatus::Ok();
    }
    if (!reader_ && !ended_) {
      reader_ = state_->ReaderAt(index_);
      if (!reader_) return Fault();
    }
    unsigned char scratch[4096];
    while (at_ < position + got && !ended_) {
      ssize_t n = reader_->Data(scratch, std::min<size_t>(sizeof scratch, position + got - at_));
      if (n < 0 || (n == 0 && sizeKnown_)) return Fault();
      if (n == 0) ended_ = true;
      Retain(scratch, size_t(n));
    }
    while (got < count && !ended_) {
      ssize_t n = reader_->Data(out + got, count - got);
      // Data that ends before its stored size is missing: a damaged archive.
      if (n < 0 || (n == 0 && sizeKnown_)) return Fault();
      if (n == 0) ended_ = true;
      Retain(out + got, size_t(n));
      got = uint16_t(got + n);
    }
    if (retaining_ && (ended_ || at_ == size_)) {
      // All of it read: kept for the next open, and read from there.
      auto whole = std::make_shared<const std::string>(std::move(data_));
      state_->Keep(index_, whole);
      kept_ = whole;
      data_.clear();
      retaining_ = false;
    }
    return VolumeStatus::Ok();
  }

 private:
  void Retain(const void* bytes, size_t n) {
    at_ += uint32_t(n);
    if (!retaining_) return;
    if (at_ > kRetain) {
      retaining_ = false;
      std::string().swap(data_);
      return;
    }
    // Room made once for the whole of a small entry (a stored size is only
    // believed this far: growing copies the rest).
    if (data_.empty() && sizeKnown_) data_.reserve(std::min<size_t>(size_, 1 << 20));
    data_.append(static_cast<const char*>(bytes), n);
  }
  // Back to the entry's start, with nothing read.
  void Restart() {
    reader_.reset();
    at_ = 0;
    ended_ = false;
    retaining_ = true;
    data_.clear();
  }
  VolumeStatus Fault() {
    Restart();
    return VolumeStatus::Critical(kCriticalReadFault);
  }
  std::shared_ptr<EntryStore> state_;
  uint64_t index_;
  uint32_t size_;
  bool sizeKnown_;
  std::shared_ptr<const std::string> kept_;  // the whole entry, when kept
  std::unique_ptr<EntryData> reader_;
  uint32_t at_ = 0;        // the position in the file that the reader stands at
  bool ended_ = false;     // the entry's data ended there
  bool retaining_ = true;  // data_ holds the entry's bytes up to at_
  std::string data_;
};

}  // namespace

std::unique_ptr<VolumeFile> OpenEntryFile(std::shared_ptr<EntryStore> store, uint64_t index, uint64_t size) {
  return std::make_unique<EntryFile>(std::move(store), index, size);
}

}  // namespace volumes
