/*
 * Lets several sessions use the same open volumes by passing their calls through one mutex per
 * drive. Attach mounts a SharedView for each drive, and a file opened through a view comes back as
 * a SharedFile with the same mutex, so file reads and volume calls on a drive take turns. The lock
 * lasts for one call; sessions may interleave between calls, which works for reads because ReadAt
 * is given its position.
 */
#include "frontend/web/shared_drives.h"

#include "frontend/common/drives.h"

namespace frontend::web {
namespace {

class SharedFile final : public volumes::VolumeFile {
 public:
  SharedFile(std::unique_ptr<volumes::VolumeFile> file, std::shared_ptr<std::mutex> turn)
      : file_(std::move(file)), turn_(std::move(turn)) {}
  ~SharedFile() override {
    std::lock_guard lock(*turn_);
    // Closed here because members are destroyed after the body, when the lock is already released.
    file_.reset();
  }
  uint32_t Size() const override {
    std::lock_guard lock(*turn_);
    return file_->Size();
  }
  volumes::VolumeStatus ReadAt(uint32_t position, void* buffer, uint16_t count, uint16_t& got) override {
    std::lock_guard lock(*turn_);
    return file_->ReadAt(position, buffer, count, got);
  }

 private:
  std::unique_ptr<volumes::VolumeFile> file_;
  std::shared_ptr<std::mutex> turn_;
};

// One session's view of a shared volume.
class SharedView final : public volumes::Volume {
 public:
  explicit SharedView(SharedDrives::Drive drive) : d_(std::move(drive)) {}
  volumes::VolumeStatus Probe() override {
    std::lock_guard lock(*d_.turn);
    return d_.volume->Probe();
  }
  volumes::VolumeStatus Label(std::string& label) override {
    std::lock_guard lock(*d_.turn);
    return d_.volume->Label(label);
  }
  volumes::VolumeStatus List(const volumes::DosPath& folder, volumes::DirListing& entries) override {
    std::lock_guard lock(*d_.turn);
    return d_.volume->List(folder, entries);
  }
  volumes::VolumeStatus Open(const volumes::DosPath& folder, std::string_view name,
                             std::unique_ptr<volumes::VolumeFile>& file) override {
    std::unique_ptr<volumes::VolumeFile> opened;
    volumes::VolumeStatus status;
    {
      std::lock_guard lock(*d_.turn);
      status = d_.volume->Open(folder, name, opened);
    }
    // Assigned outside the lock: replacing a SharedFile of this drive runs its destructor, which
    // takes the same non-recursive mutex and would deadlock. When nothing was opened, file stays
    // as it was.
    if (opened) file = std::make_unique<SharedFile>(std::move(opened), d_.turn);
    return status;
  }
  void ReadAhead(const volumes::DosPath& folder) override {
    std::lock_guard lock(*d_.turn);
    d_.volume->ReadAhead(folder);
  }

 private:
  SharedDrives::Drive d_;
};

}  // namespace

SharedDrives::SharedDrives(const Options& options) {
  for (const DriveOption& d : options.drives)
    drives_.push_back({d.letter, OpenDrive(d, options), std::make_shared<std::mutex>()});
}

void SharedDrives::Attach(machine::Pc& pc) const {
  // The view's copy of d shares ownership of volume and mutex, so both outlive this object if a
  // view does.
  for (const Drive& d : drives_) pc.dos.Mount(d.letter, std::make_unique<SharedView>(d));
}

}  // namespace frontend::web
