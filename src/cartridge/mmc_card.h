// The MMC64's memory card as a program meets it on the SPI bus. Its blocks are a host file.
#pragma once

#include "core/log.h"
#include "host/file.h"

enum class mmc_card_state {
    idle,
    reset_response,
    init_response,
    reading,
    read_failed,
    writing,
    write_refused,
    written
};
enum class mmc_write_phase { start_token, data, first_checksum_byte, second_checksum_byte };

struct mmc_card {
    log_source log = log_default;
    host_file image; // null while the slot is empty
    int write_protected = 0;

    mmc_card_state state = mmc_card_state::idle;
    mmc_write_phase write_phase = mmc_write_phase::start_token;
    byte_vector frame; // the command that is coming in
    uint32_t block_length = 512;
    uint64_t block_progress = 0; // in bytes
    unsigned reset_responses = 0;
};

void mmc_card_reset(mmc_card &card);

// In trigger mode a read also clocks the next byte in, so that the answers come one read later.
uint8_t mmc_card_read(mmc_card &card, bool trigger_mode);

// True when the byte has completed a reset command.
bool mmc_card_store(mmc_card &card, uint8_t value);
