// The single-file package the way the Windows builder makes it: the outside archiver 7zr.exe and
// the command processor's binary copy, both run through the console runner. Each step is checked
// afterwards (failure code, exit code, the file it should have made), so a failed tool is
// reported with the step and the file instead of leaving a broken package behind unnoticed.
#pragma once

#include "builder/deploy/console_runner.h"
#include "builder/deploy/deploy_run.h"

namespace qh::builder::deploy {

class ConsolePacker : public Packer {
 public:
  // `builderFolder` holds 7zr.exe and ends with "\".
  ConsolePacker(tDos& dos, text builderFolder) : dos_(dos), builderFolder_(std::move(builderFolder)) {}

  Result<> archive(const text& archive, const std::vector<text>& files) override;
  Result<> join(const std::vector<text>& parts, const text& result) override;

  // The command lines as the runner gets them.
  text archiveCommand(const text& archive, const std::vector<text>& files) const;
  static text joinCommand(const std::vector<text>& parts, const text& result);

 private:
  // Checks what the runner reported for `step`: an error when the tool failed.
  Result<> ranCleanly(const text& output, const text& step);

  tDos& dos_;
  text builderFolder_;
};

}  // namespace qh::builder::deploy
