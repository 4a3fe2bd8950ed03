/*
 * Plays the card's side of the SPI exchange as a state machine in mmc_card that stores and reads
 * share. Stored bytes gather into a command frame, execute() turns a complete frame into a new
 * state, and reads draw their answers from that state. After a write command the stores are the
 * block's bytes instead, until its second checksum byte has passed. The host file's own position
 * is the data pointer, so a command has to seek before data moves.
 */
#include "cartridge/mmc_card.h"

#include "core/byte_reader.h"

#include <utility>

namespace
{

// A frame is an idle byte, the command, a 32-bit argument, and bytes that only keep the clock running.
constexpr uint8_t idle_byte = 0xff;
constexpr uint8_t block_start = 0xfe;
constexpr size_t frame_length = 10;
constexpr size_t short_frame_length = 9;

enum command : uint8_t {
    go_idle = 0x40,
    initialise = 0x41,
    stop_transmission = 0x4c,
    set_block_length = 0x50,
    read_block = 0x51,
    write_block = 0x58,
};

// The progress restarts even when the slot is empty or the seek fails, because a refused block is
// counted through as well.
bool seek(mmc_card &card, uint32_t address)
{
    log_message(card.log, "Address: %08x", address);
    card.block_progress = 0;
    return card.image && std::fseek(card.image.get(), long(address), SEEK_SET) == 0;
}

void execute(mmc_card &card, byte_view frame)
{
    using enum mmc_card_state;
    log_message(card.log, "Executing CMD %02x %02x %02x %02x %02x %02x %02x %02x %02x", frame[0], frame[1], frame[2],
                frame[3], frame[4], frame[5], frame[6], frame[7], frame[8]);

    // Bytes 2 to 5 hold the argument, high byte first: ff 50 00 00 02 00 sets a block length of
    // 512.
    const uint32_t argument = byte_reader{frame.subspan(2)}.be32();
    switch (frame[1]) {
    case go_idle:
        log_message(card.log, "CMD Reset received");
        // The reset leaves the card idle, so the response state has to be set after it.
        mmc_card_reset(card);
        card.state = reset_response;
        break;
    case initialise:
        log_message(card.log, "CMD Init received");
        card.state = init_response;
        break;
    case stop_transmission:
        log_message(card.log, "CMD Stop received");
        card.state = idle;
        break;
    case set_block_length:
        log_message(card.log, "CMD Set Block Size received");
        card.block_length = argument;
        card.state = idle;
        break;
    case read_block:
        log_message(card.log, "CMD Block Read received");
        card.state = seek(card, argument) ? reading : read_failed;
        break;
    case write_block:
        log_message(card.log, "CMD Block Write received");
        card.write_phase = mmc_write_phase::start_token;
        card.state = seek(card, argument) && card.block_length > 0 && !card.write_protected ? writing : write_refused;
        break;
    }
}

// Idle bytes before the command count as one.
bool collect_frame(mmc_card &card, uint8_t value)
{
    const bool awaits_start = card.frame.empty();
    // An empty frame takes an idle byte and nothing else, the second place takes anything but an
    // idle byte, and from the third on every value counts, 0xff included.
    if (card.frame.size() > 1 || awaits_start == (value == idle_byte))
        card.frame.push_back(value);
    return card.frame.size() == frame_length ||
           (card.frame.size() == short_frame_length && card.frame[1] == set_block_length);
}

void write_data_byte(mmc_card &card, uint8_t value)
{
    const bool last = ++card.block_progress >= card.block_length;
    // The phase moves on before the state is tested, so a refused block is swallowed to its end
    // and its data cannot be taken for commands.
    if (last)
        card.write_phase = mmc_write_phase::first_checksum_byte;
    if (card.state != mmc_card_state::writing)
        return;

    if (std::fputc(value, card.image.get()) == EOF || (last && std::fflush(card.image.get()) != 0)) {
        log_error(card.log, "Cannot write to the card image.");
        card.state = mmc_card_state::write_refused;
    }
}

void take_block_byte(mmc_card &card, uint8_t value)
{
    using enum mmc_write_phase;
    switch (card.write_phase) {
    case start_token:
        if (value == block_start)
            card.write_phase = data;
        break;
    case data: write_data_byte(card, value); break;
    case first_checksum_byte: card.write_phase = second_checksum_byte; break;
    case second_checksum_byte: card.state = mmc_card_state::written; break;
    }
}

// The start token, the data and a trailer, whose last byte repeats for ever. Outside trigger mode the trailer comes
// one byte early, in the place of the block's last.
uint8_t next_block_byte(mmc_card &card, bool trigger_mode)
{
    const uint64_t tokens = trigger_mode ? 2 : 1;
    const uint64_t trailer_start = uint64_t{card.block_length} + (trigger_mode ? 3 : 1);
    const uint64_t trailer_end = trailer_start + tokens;

    // With 512-byte blocks in trigger mode, counts 1 and 2 give the token, 3 to 514 the data, and
    // 515 to 517 the bytes 0, 1, 0. The count then stays at 517. The sums use 64 bits so that a
    // block length near the 32-bit limit cannot wrap them.
    const uint64_t count = card.block_progress = std::min(card.block_progress + 1, trailer_end);
    if (count <= tokens)
        return block_start;
    if (count >= trailer_start)
        return count == trailer_start + 1;
    // A failed read gives zeros as data. Past the end of the image fgetc() returns EOF, which
    // becomes 0xff.
    return card.state == mmc_card_state::reading ? uint8_t(std::fgetc(card.image.get())) : 0;
}

uint8_t next_reset_response(mmc_card &card)
{
    constexpr uint8_t responses[] = {0, 1, 1, 0, 1, 1};

    const unsigned number = card.reset_responses;
    log_message(card.log, "Card Reset Response!");
    log_message(card.log, "Reset %u", number);
    card.reset_responses = (number + 1) % std::size(responses);
    return responses[number];
}

} // namespace

void mmc_card_reset(mmc_card &card)
{
    card.state = mmc_card_state::idle;
    card.frame.clear();
    card.block_length = 512;
    card.reset_responses = 0;
}

uint8_t mmc_card_read(mmc_card &card, bool trigger_mode)
{
    using enum mmc_card_state;
    switch (card.state) {
    case reset_response: return next_reset_response(card);
    case init_response: log_message(card.log, "SPI Card Init Response!"); return 0;
    case reading:
    case read_failed: return next_block_byte(card, trigger_mode);
    // The 0xff is given once; later reads find the card idle and get 0.
    case written: card.state = idle; return idle_byte;
    default: return 0;
    }
}

bool mmc_card_store(mmc_card &card, uint8_t value)
{
    if (card.state == mmc_card_state::writing || card.state == mmc_card_state::write_refused) {
        take_block_byte(card, value);
        return false;
    }
    if (!collect_frame(card, value))
        return false;

    // The frame is moved out first: a reset command clears card.frame, while execute() and the
    // return below still read these bytes.
    const byte_vector frame = std::exchange(card.frame, {});
    execute(card, frame);
    return frame[1] == go_idle;
}
