// The host's steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

inline uint64_t host_clock_microseconds()
{
    using namespace std::chrono;
    // Only differences between readings mean anything; the epoch is arbitrary.
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

inline void host_sleep_microseconds(uint64_t duration)
{
    // Blocks at least this long; scheduling may add more.
    std::this_thread::sleep_for(std::chrono::microseconds(duration));
}
