#pragma once

#include "core/input/hold_feedback.h"

namespace wf {

// The Linux desktop has no haptic feedback: the hold-complete tick does nothing.
class SystemHaptics final : public HapticPerforming {
public:
    void perform() override { }
};

} // namespace wf
