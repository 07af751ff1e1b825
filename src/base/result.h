// The one result shape below the engines: a value, or the reason it could not be had.
//
//   Result<Options> r = parse(...);        Result<> r = pack(...);
//   if (!r) return r.error();              if (!r) fail(step, place, r.error());
//
// The reason is a text for the user, in the system's words where the system gave one; an empty
// reason is allowed where the place alone says it. Where callers act differently on different
// failures (a file that is missing or one that is damaged), the kind travels in the value.
#pragma once

#include <optional>
#include <utility>

#include "base/text.h"

namespace qh {

// The failure side of a Result: `return Error{u"..."};`.
struct Error {
  text reason;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error.reason)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const text& error() const { return error_; }

 private:
  std::optional<T> value_;
  text error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : ok_(false), error_(std::move(error.reason)) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const text& error() const { return error_; }

 private:
  bool ok_ = true;
  text error_;
};

}  // namespace qh
