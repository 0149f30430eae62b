#pragma once

#include "core/history/text_recognizing.h"

namespace wf {

// Text recognition that never answers: for tests and benchmarks whose images need no text.
class SilentTextRecognizer : public TextRecognizing {
public:
    void recognize(const Bytes&, Completion) override { }
};

} // namespace wf
