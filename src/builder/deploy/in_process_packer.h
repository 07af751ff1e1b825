// The single-file package made in-process, with no outside tool: our 7z writer and a streamed
// join. The console builder uses it on every system, Linux included; it makes the same package
// as the console tools do.
#pragma once

#include <optional>

#include "builder/deploy/deploy_run.h"

namespace qh::builder::deploy {

class InProcessPacker : public Packer {
 public:
  // `storePayload`: setup.qhs holds Deflate entries ("fast") and is stored as it is; otherwise
  // its stored entries go into the solid stream with the rest.
  explicit InProcessPacker(Os& os, bool storePayload = true, std::optional<int64_t> sourceDateEpoch = std::nullopt)
      : os_(os), storePayload_(storePayload), sourceDateEpoch_(sourceDateEpoch) {}

  Result<> archive(const text& archive, const std::vector<text>& files) override;
  // Streams the parts into a temporary file beside `result` and renames it over `result` only
  // when complete, so a failed join never leaves a package that looks whole.
  Result<> join(const std::vector<text>& parts, const text& result) override;

 private:
  Os& os_;
  bool storePayload_;
  std::optional<int64_t> sourceDateEpoch_;  // no time in the archive is later than it
};

}  // namespace qh::builder::deploy
