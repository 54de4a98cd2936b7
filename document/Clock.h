#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

// Milliseconds from some fixed start, never going back: what the document reads to tell nudges
// in quick succession from a pause. Tests step one of their own instead of waiting.
using Clock = std::function<qint64()>;

inline qint64 steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
