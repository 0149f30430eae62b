#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// What must hold for every input of a fuzz target. A failure stops the run like a crash, so
// libFuzzer keeps the input and the replay test fails on it.
#define WF_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(                                                                          \
                stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Each target defines this entry point of libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);
