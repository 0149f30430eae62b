#pragma once

#include "core/config/defaults_store.h" // Bytes

#include <functional>
#include <optional>
#include <string>

namespace wf {

// Finds the text in captured images.
class TextRecognizing {
public:
    // Receives the recognised text, or nullopt when there is none.
    using Completion = std::function<void(std::optional<std::string> text)>;

    // Longest recognised text given, in characters (grapheme clusters).
    static constexpr std::size_t maxTextLength = 5000;

    virtual ~TextRecognizing() = default;

    // Starts recognising the text in `png` and returns at once: the work runs on a background
    // worker, never on the calling thread; what it needs of `png` is taken before the return.
    // `completion` then runs once, on the main thread (through the MainQueue), with the lines found
    // in reading order joined by "\n" and cut to `maxTextLength` characters, or with nullopt when
    // the data does not decode, recognition fails or no text is found. Never fails otherwise. Call
    // on the main thread. The completion may run after the caller is gone (hold the caller weakly
    // in it); completions still pending when the recognizer is destroyed are dropped, never run.
    virtual void recognize(const Bytes& png, Completion completion) = 0;
};

} // namespace wf
