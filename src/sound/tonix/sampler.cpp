#include "sound/tonix/sampler.h"

#include <algorithm>

namespace
{

constexpr int fraction_bits = 16;
constexpr int64_t one_cycle = 1 << fraction_bits;
constexpr int64_t fraction_mask = one_cycle - 1;

constexpr unsigned ring_size = 16384;
constexpr double longest_filter_in_samples = 125;
constexpr double widest_pass_share = 0.9;

// How finely a sample point must be placed for 16 bits of accuracy, with and without interpolation between rows.
constexpr double positions_interpolated = 285;
constexpr double positions_direct = 51473;

template <tonix_sampling method>
void run_cycles(tonix_sid &sid, tonix_sampler &sampler, int cycles)
{
    if constexpr (method == tonix_sampling::fast) {
        tonix_sid_clock(sid, cycles);
    } else if constexpr (method == tonix_sampling::interpolating) {
        for (; cycles > 0; --cycles) {
            if (cycles == 1)
                sampler.previous = tonix_sid_output(sid);
            tonix_sid_clock_one(sid);
        }
    } else {
        int16_t *const ring = sampler.ring.data();
        unsigned index = sampler.ring_index;
        for (; cycles > 0; --cycles) {
            tonix_sid_clock_one(sid);
            ring[index] = ring[index + ring_size] = tonix_sid_output(sid);
            index = (index + 1) % ring_size;
        }
        sampler.ring_index = index;
    }
}

constexpr bool is_resampling(tonix_sampling method)
{
    return method == tonix_sampling::resampling || method == tonix_sampling::fast_resampling;
}

// A still chip puts out the same sample every cycle, which only has to be written where the cycles would write it.
void fill_ring(tonix_sampler &sampler, int16_t sample, unsigned cycles)
{
    const unsigned written = std::min(cycles, ring_size);
    for (unsigned at = (sampler.ring_index + cycles - written) % ring_size, left = written; left > 0;) {
        const unsigned span = std::min(left, ring_size - at);
        std::fill_n(&sampler.ring[at], span, sample);
        std::fill_n(&sampler.ring[at + ring_size], span, sample);
        at = (at + span) % ring_size;
        left -= span;
    }
    sampler.ring_index = (sampler.ring_index + cycles) % ring_size;
}

// How many of the latest outputs are this sample, up to a limit that is less than the ring.
unsigned trailing_run(const tonix_sampler &sampler, int16_t sample, unsigned limit)
{
    const int16_t *const latest = &sampler.ring[sampler.ring_index + ring_size - 1];
    unsigned run = 0;
    while (run < limit && latest[-static_cast<int>(run)] == sample)
        ++run;
    return run;
}

// With a window of one sample throughout (`constant`), each product is that sample times the sum of the row.
int16_t resample(const tonix_sampler &sampler, bool between_rows, const int16_t *constant)
{
    const tonix_fir &fir = *sampler.fir;
    const int16_t *window = &sampler.ring[sampler.ring_index + ring_size - fir.length];
    const auto product = [&](int row, const int16_t *from, int upcoming_row) {
        return constant ? tonix_fir_apply_constant(fir, row, *constant) : tonix_fir_apply(fir, row, from, upcoming_row);
    };
    const int64_t position = sampler.offset * fir.resolution;
    const auto row = static_cast<int>(position >> fraction_bits);

    // The large table is read a row at a time, each far from the last, so the next sample's row is fetched meanwhile.
    const int64_t next_position = ((sampler.offset + sampler.cycles_per_sample) & fraction_mask) * fir.resolution;
    const int upcoming_row = between_rows ? -1 : static_cast<int>(next_position >> fraction_bits);
    int64_t sum = product(row, window, upcoming_row);
    if (between_rows) {
        const int64_t next_sum = row + 1 < fir.resolution ? product(row + 1, window, -1) : product(0, window - 1, -1);
        sum += (next_sum - sum) * (position & fraction_mask) >> fraction_bits;
    }
    return static_cast<int16_t>(std::clamp<int64_t>(sum >> 15, INT16_MIN, INT16_MAX));
}

template <tonix_sampling method>
int16_t take_sample(const tonix_sid &sid, tonix_sampler &sampler)
{
    if constexpr (method == tonix_sampling::fast) {
        return tonix_sid_output(sid);
    } else if constexpr (method == tonix_sampling::interpolating) {
        const int16_t now = tonix_sid_output(sid);
        const int64_t sample = sampler.previous + ((now - sampler.previous) * sampler.offset >> fraction_bits);
        sampler.previous = now;
        return static_cast<int16_t>(sample);
    } else {
        return resample(sampler, method == tonix_sampling::resampling, nullptr);
    }
}

template <tonix_sampling method>
int clock_samples(tonix_sid &sid, tonix_sampler &sampler, sample_target target, int &cycle_budget)
{
    constexpr int64_t rounding = method == tonix_sampling::fast ? one_cycle / 2 : 0;
    // Once the chip is still, every sample is the one it puts out now, and the cycles of them all are run at once.
    // Interpolation has that output on both sides of each point. A resampler still stores that output for each cycle,
    // and once its window holds nothing else (and, between rows, one sample more), each product is the output times
    // the sum of a row.
    bool still = false;
    int still_cycles = 0;
    int16_t still_output = 0;
    unsigned still_run = 0;
    unsigned unwritten = 0; // of the still cycles, those whose output is not in the ring yet
    const unsigned whole_window = is_resampling(method) ? sampler.fir->length + 1 : 0;
    const auto run = [&](int cycles) {
        if (!still) {
            run_cycles<method>(sid, sampler, cycles);
            return;
        }
        still_cycles += cycles;
        if constexpr (method == tonix_sampling::interpolating) {
            if (cycles > 0)
                sampler.previous = still_output;
        }
        if constexpr (is_resampling(method)) {
            unwritten += static_cast<unsigned>(cycles);
            still_run = std::min(still_run + static_cast<unsigned>(cycles), whole_window);
        }
    };
    const auto write_still_outputs = [&] {
        if (unwritten > 0)
            fill_ring(sampler, still_output, unwritten);
        unwritten = 0;
    };
    int made = 0;
    for (;; ++made) {
        if (!still && tonix_sid_is_still(sid)) {
            still = true;
            still_output = tonix_sid_output(sid);
            if constexpr (is_resampling(method))
                still_run = trailing_run(sampler, still_output, whole_window);
        }
        const int64_t next = sampler.offset + sampler.cycles_per_sample + rounding;
        const int64_t cycles = next >> fraction_bits;
        if (cycles > cycle_budget) {
            run(cycle_budget);
            sampler.offset -= cycle_budget * one_cycle;
            cycle_budget = 0;
            break;
        }
        if (made >= target.room)
            break;

        run(static_cast<int>(cycles));
        cycle_budget -= static_cast<int>(cycles);
        sampler.offset = (next & fraction_mask) - rounding;
        int16_t &sample = target.samples[made * target.stride];
        if constexpr (is_resampling(method)) {
            if (still_run == whole_window) {
                sample = resample(sampler, method == tonix_sampling::resampling, &still_output);
                continue;
            }
            write_still_outputs();
        }
        sample = take_sample<method>(sid, sampler);
    }
    if constexpr (is_resampling(method))
        write_still_outputs();
    if (still)
        tonix_sid_clock(sid, still_cycles);
    return made;
}

} // namespace

bool tonix_sid_set_sampling_parameters(tonix_sampler &sampler, double clock_frequency, tonix_sampling method,
                                       double sample_rate, double passband, double scale)
{
    tonix_sampler fresh;
    fresh.method = method;
    fresh.cycles_per_sample = static_cast<int64_t>(clock_frequency / sample_rate * one_cycle + 0.5);

    if (method == tonix_sampling::resampling || method == tonix_sampling::fast_resampling) {
        // The slack lets a passband of exactly 90 % through however its product was rounded.
        const double widest_passband = widest_pass_share * sample_rate / 2;
        if (passband < 0)
            passband = std::min(20000.0, widest_passband);
        if (longest_filter_in_samples * clock_frequency / sample_rate >= ring_size ||
            passband > widest_passband + 1e-6 || scale < 0.9 || scale > 1.0)
            return false;

        const double positions = method == tonix_sampling::resampling ? positions_interpolated : positions_direct;
        fresh.fir = tonix_fir_get({clock_frequency, sample_rate, passband, scale, positions});
        fresh.ring.resize(size_t{2} * ring_size);
    }
    sampler = std::move(fresh);
    return true;
}

int tonix_sid_clock_samples(tonix_sid &sid, tonix_sampler &sampler, sample_target target, int &cycle_budget)
{
    switch (sampler.method) {
    case tonix_sampling::interpolating:
        return clock_samples<tonix_sampling::interpolating>(sid, sampler, target, cycle_budget);
    case tonix_sampling::resampling:
        return clock_samples<tonix_sampling::resampling>(sid, sampler, target, cycle_budget);
    case tonix_sampling::fast_resampling:
        return clock_samples<tonix_sampling::fast_resampling>(sid, sampler, target, cycle_budget);
    default: return clock_samples<tonix_sampling::fast>(sid, sampler, target, cycle_budget);
    }
}
