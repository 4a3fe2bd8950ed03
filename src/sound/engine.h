// What the two SID engines have in common: their table of operations and the state that goes into a snapshot.
#pragma once

#include "core/types.h"
#include "sound/registers.h"

#include <array>
#include <memory>
#include <string>

// The values of "SidEngine".
constexpr int sid_engine_fast = 0;
constexpr int sid_engine_tonix = 1;

// The values of "SidModel".
constexpr int sid_model_6581 = 0;
constexpr int sid_model_8580 = 1;
constexpr int sid_model_8580_digi_boost = 2;
constexpr int sid_model_dtv = 4;

// The settings that an engine is initialised with.
struct sid_engine_settings {
    int model = sid_model_6581;
    int filters = 1;
    int sampling = 0;
    int passband_percent = 90;
    int gain_percent = 97;
};

struct sid_snapshot_state {
    template <typename T>
    using per_voice = std::array<T, sid_voice_count>;

    sid_registers registers{};
    uint8_t bus_value = 0;
    uint32_t bus_value_lifetime = 0;
    per_voice<uint32_t> accumulator{};
    per_voice<uint32_t> shift_register{};
    per_voice<uint16_t> rate_counter{};
    per_voice<uint16_t> rate_period{}; // 0 in files that lack the periods
    per_voice<uint16_t> exponential_counter{};
    per_voice<uint16_t> exponential_period{};
    per_voice<uint8_t> envelope_counter{};
    per_voice<uint8_t> envelope_state{};
    per_voice<uint8_t> hold_zero{};
};

// One chip of an engine, which alone knows what is in it.
struct sid_engine_state {
    virtual ~sid_engine_state() = default;
};

// Where generated samples go: one channel of an interleaved buffer.
struct sample_target {
    int16_t *samples;
    int room; // in frames
    int stride;
};

// The last four slots may be empty.
struct sid_engine {
    std::unique_ptr<sid_engine_state> (*open)(const sid_registers &registers) = nullptr;
    bool (*init)(sid_engine_state &, const sid_engine_settings &, int rate, int cycles_per_second) = nullptr;
    uint8_t (*read)(sid_engine_state &, int reg) = nullptr;
    void (*store)(sid_engine_state &, int reg, uint8_t value) = nullptr;
    void (*reset)(sid_engine_state &, cpu_clock clock) = nullptr;

    // Returns the frames made. A cycle-based engine takes what it used from the budget; any other fills the room.
    int (*generate_samples)(sid_engine_state &, sample_target target, int &cycle_budget) = nullptr;

    void (*clock_overflow)(sid_engine_state &, cpu_clock amount) = nullptr;
    std::string (*dump_state)(const sid_engine_state &) = nullptr;
    void (*state_read)(const sid_engine_state &, sid_snapshot_state &) = nullptr;
    void (*state_write)(sid_engine_state &, const sid_snapshot_state &) = nullptr;
};

extern const sid_engine dezodav_engine; // fast: one step per sample
extern const sid_engine tonix_engine;   // exact: follows the chip cycle by cycle
