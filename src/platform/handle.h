#pragma once

// The owned handle in which an interface holds what the system has open for it.

#include <memory>

namespace platform {

// An owned handle of the system's for something open, whose state (`state`, a struct that only
// the platform's own sources define) is closed when the handle goes; empty when the thing could
// not be opened. Each source that defines a state defines its closer.
template <typename state>
struct closer {
  void operator()(state* open) const;
};
template <typename state>
using handle = std::unique_ptr<state, closer<state>>;

}  // namespace platform
