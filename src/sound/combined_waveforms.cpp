#include "sound/combined_waveforms.h"

// Selecting two waveforms ties their bit lines together, so a 0 in either wins. The lines of neighbouring bits are
// then connected too, and every 0 drags on the 1s around it, less with each bit of distance. A 1 that is dragged on
// hard enough reads as 0.

namespace
{

constexpr int line_count = 12;
constexpr unsigned line_mask = (1U << line_count) - 1;

struct line_coupling {
    double drag;    // of a 0 on the next line; a line drops at a total of 1
    double falloff; // what is left of the drag one line further away
};

struct chip_couplings {
    line_coupling triangle_sawtooth;
    line_coupling pulse_triangle;
    line_coupling pulse_sawtooth;
    line_coupling pulse_triangle_sawtooth;
};

constexpr chip_couplings couplings_6581{{0.80, 0.62}, {0.62, 0.66}, {1.30, 0.72}, {1.50, 0.74}};
constexpr chip_couplings couplings_8580{{0.52, 0.60}, {0.45, 0.60}, {0.50, 0.62}, {0.72, 0.66}};

unsigned triangle(unsigned phase)
{
    return ((phase & 0x800 ? ~phase : phase) << 1) & line_mask;
}

unsigned sawtooth(unsigned phase)
{
    return phase;
}

// Selecting the sawtooth switches off the inverter that folds the triangle, which leaves a ramp of twice the speed.
unsigned triangle_and_sawtooth(unsigned phase)
{
    return phase & (phase << 1);
}

unsigned settle(unsigned lines, line_coupling coupling)
{
    unsigned result = lines;
    for (int line = 0; line < line_count; ++line) {
        double total = 0;
        double drag = coupling.drag;
        for (int distance = 1; distance < line_count; ++distance, drag *= coupling.falloff) {
            for (const int other : {line - distance, line + distance}) {
                if (other >= 0 && other < line_count && !(lines >> other & 1))
                    total += drag;
            }
        }
        if (total >= 1)
            result &= ~(1U << line);
    }
    return result;
}

combined_waveform model_waveform(unsigned (*components)(unsigned), line_coupling coupling)
{
    combined_waveform table{};
    for (unsigned phase = 0; phase < table.size(); ++phase)
        table[phase] = static_cast<uint8_t>(settle(components(phase), coupling) >> 4);
    return table;
}

combined_waveforms model_chip(const chip_couplings &chip)
{
    return {
        .triangle_sawtooth = model_waveform(triangle_and_sawtooth, chip.triangle_sawtooth),
        .pulse_triangle = model_waveform(triangle, chip.pulse_triangle),
        .pulse_sawtooth = model_waveform(sawtooth, chip.pulse_sawtooth),
        .pulse_triangle_sawtooth = model_waveform(triangle_and_sawtooth, chip.pulse_triangle_sawtooth),
    };
}

} // namespace

const combined_waveforms &combined_waveforms_6581()
{
    static const combined_waveforms tables = model_chip(couplings_6581);
    return tables;
}

const combined_waveforms &combined_waveforms_8580()
{
    static const combined_waveforms tables = model_chip(couplings_8580);
    return tables;
}
