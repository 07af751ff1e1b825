// The Os a test runs against: the sandbox machine on Linux, the real Windows API under Wine.
// `place(rel)` names a path for the Os inside the test's scratch folder either way.
#pragma once

#include <memory>

#include "platform/os.h"
#include "support/sandbox_os.h"
#include "support/test_paths.h"

#ifdef _WIN32
#include "platform/win32/win32_os.h"
#endif

namespace qh::test {

class TestOs {
 public:
  explicit TestOs(const std::string& name) : scratch_(name) {
#ifdef _WIN32
    os_ = std::make_unique<Win32Os>();
    base_ = fromWide(scratch_.path().wstring());
#else
    os_ = std::make_unique<SandboxOs>(scratch_.path());
    base_ = u"c:\\work";
    os_->createDir(base_);
#endif
  }
  Os& os() { return *os_; }
  // A path text for the Os below the scratch folder, "\"-separated.
  text place(const text& rel = {}) const { return rel.empty() ? base_ : base_ + u"\\" + rel; }
  const ScratchDir& scratch() const { return scratch_; }

 private:
  ScratchDir scratch_;
  std::unique_ptr<Os> os_;
  text base_;
};

}  // namespace qh::test
