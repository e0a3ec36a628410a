// The drives of the command line opened once for every session: each
// session's DOS gets a view of the same volume, and the views take turns.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "frontend/common/options.h"
#include "machine/pc.h"
#include "volumes/volume.h"

namespace frontend::web {

class SharedDrives {
 public:
  // Opens every drive of the options as AttachDrives would mount it.
  explicit SharedDrives(const Options& options);
  // Mounts a view of each drive on the PC.
  void Attach(machine::Pc& pc) const;

  struct Drive {
    char letter;
    std::shared_ptr<volumes::Volume> volume;
    std::shared_ptr<std::mutex> turn;  // held for every call into the volume or its files
  };

 private:
  std::vector<Drive> drives_;
};

}  // namespace frontend::web
