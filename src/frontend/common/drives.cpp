#include "frontend/common/drives.h"

#include <memory>

#include "volumes/volume_host.h"
#include "volumes/volume_image.h"

namespace frontend {
namespace {

// A drive file's volume as the option check opened it, with the --label of
// its letter: the label given wins, else the file's own, as when the file is
// opened with that label.
class OpenedVolume final : public volumes::Volume {
 public:
  OpenedVolume(std::shared_ptr<volumes::Volume> volume, const std::string& label)
      : volume_(std::move(volume)),
        label_(label.empty() ? std::string() : volumes::DosLabel(label)),
        relabelled_(!label.empty()) {}

  volumes::VolumeStatus Probe() override { return volume_->Probe(); }
  volumes::VolumeStatus Label(std::string& label) override {
    if (!relabelled_) return volume_->Label(label);
    label = label_;
    return volumes::VolumeStatus::Ok();
  }
  volumes::VolumeStatus List(const volumes::DosPath& folder, volumes::DirListing& entries) override {
    return volume_->List(folder, entries);
  }
  volumes::VolumeStatus Open(const volumes::DosPath& folder, std::string_view name,
                             std::unique_ptr<volumes::VolumeFile>& file) override {
    return volume_->Open(folder, name, file);
  }
  void ReadAhead(const volumes::DosPath& folder) override { volume_->ReadAhead(folder); }

 private:
  std::shared_ptr<volumes::Volume> volume_;
  std::string label_;
  bool relabelled_;
};

}  // namespace

std::unique_ptr<volumes::Volume> OpenDrive(const DriveOption& d, const Options& options) {
  if (d.empty) return std::make_unique<volumes::NoMediumVolume>();
  std::string label;
  for (const auto& [letter, text] : options.labels)
    if (letter == d.letter) label = text;
  if (!d.image) return std::make_unique<volumes::HostFolderVolume>(d.path, label);
  if (d.volume) return std::make_unique<OpenedVolume>(d.volume, label);
  // Options made without the check: the file is opened now; one that cannot
  // be read is a drive whose disk is gone.
  std::string error;
  std::unique_ptr<volumes::Volume> volume = volumes::OpenImageVolume(d.path, label, error);
  if (!volume) volume = std::make_unique<volumes::NoMediumVolume>();
  return volume;
}

void AttachDrives(machine::Pc& pc, const Options& options) {
  for (const DriveOption& d : options.drives) pc.dos.Mount(d.letter, OpenDrive(d, options));
}

RunSpec RunFromOptions(const Options& options, Program program) {
  RunSpec run;
  run.config.adapter = *machine::FindAdapterProfile(options.adapter, options.videoMemoryKb);
  run.config.mouse = options.mouse;
  run.setup = [&options](machine::Pc& pc) { AttachDrives(pc, options); };
  run.program = std::move(program);
  return run;
}

}  // namespace frontend
