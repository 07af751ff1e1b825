// A Result as a test sees it: success, or a failure whose message is the reason it carries.
//   ASSERT_TRUE(succeeded(reader.open(archive)));
#pragma once

#include <gtest/gtest.h>

#include "base/result.h"

namespace qh::test {

template <class T>
::testing::AssertionResult succeeded(const Result<T>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << toUtf8(result.error());
}

}  // namespace qh::test
