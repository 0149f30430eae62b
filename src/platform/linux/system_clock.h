#pragma once

#include "core/base/main_queue.h"

namespace wf {

// The system's wall clock.
class SystemClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

} // namespace wf
