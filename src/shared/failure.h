// The one way the engines (the install run, the deployment run) fail: a Failure thrown inside a
// run, naming the step that could not be done and the system's reason, and caught once where the
// run ends, which undoes what the run did and reports it. Nothing below the engines throws it
// to say that something went wrong: that is what base/result.h is for.
#pragma once

#include <exception>

#include "base/text.h"

namespace qh {

struct Failure : std::exception {
  Failure(text step, text reason) : step(std::move(step)), reason(std::move(reason)) {}
  // The step is the one the catching run was at (the install run's, as its page and log show it).
  explicit Failure(text reason) : reason(std::move(reason)) {}
  // Callers read `step` and `reason`; no failure of ours is reported through what().
  const char* what() const noexcept override { return "the run failed"; }

  text step;    // what could not be done ("the payload archive could not be written")
  text reason;  // why, in the system's words, with the place it was about
};

}  // namespace qh
