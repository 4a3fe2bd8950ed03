/*
 * Emulates a DMA controller with its own RAM, driven through registers in the I/O 2 page. A store
 * to the command register either starts a transfer at once or arms one, which runs when reu_dma()
 * is told of a store to $FF00. run_transfer() works on its own copy of the counters and moves the
 * CPU clock forward with each byte; reu_dma_update_registers() then writes the counters back and
 * raises the interrupt. The registers live in `rec` and the memory in `image`, whose size decides
 * how REU addresses wrap and which bank bits exist.
 */
#include "c64/reu/reu.h"

#include "c64/expansion/ram_image.h"
#include "c64/io.h"
#include "c64/memory.h"
#include "core/cmdline.h"
#include "core/machine_state.h"
#include "core/resources.h"
#include "video/vicii.h"

#include <utility>

int reu_enabled;

namespace
{

enum reu_register : unsigned {
    reg_status,
    reg_command,
    reg_c64_address_low,
    reg_c64_address_high,
    reg_reu_address_low,
    reg_reu_address_high,
    reg_bank,
    reg_length_low,
    reg_length_high,
    reg_interrupt_mask,
    reg_address_control,
    register_count,
};

// The registers lie in a block of 32 addresses. Numbers 11 to 31 of the block read as $FF and
// ignore stores.
constexpr unsigned decoded_address_bits = 0x1f;

// The interrupt mask has its switches in the same three bits.
constexpr uint8_t status_interrupt = 0x80;
constexpr uint8_t status_end_of_block = 0x40;
constexpr uint8_t status_fault = 0x20;
constexpr uint8_t status_large_chips = 0x10;
constexpr uint8_t status_events = status_end_of_block | status_fault;

constexpr uint8_t command_execute = 0x80;
constexpr uint8_t command_autoload = 0x20;
constexpr uint8_t command_no_ff00_trigger = 0x10;
constexpr uint8_t command_transfer_type = 0x03;

constexpr uint8_t interrupt_mask_unused_bits = 0x1f;

constexpr uint8_t control_fix_c64_address = 0x80;
constexpr uint8_t control_fix_reu_address = 0x40;
constexpr uint8_t control_unused_bits = 0x3f;

// The controller counts 19 address bits. Units above 512 KB are home-made ones that use the whole bank register.
constexpr uint32_t controller_range = 0x80000;
constexpr uint32_t smallest_unit_size = 0x20000;
constexpr int sizes_kb[] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384};

constexpr const char *module_name = "REU1764";
using snapshot_registers = std::array<uint8_t, 16>;

// What a transfer counts. A store sets the counter and its shadow, from which autoload restores it.
struct counters {
    uint16_t c64_address = 0;
    uint16_t reu_address = 0;
    uint8_t bank = 0;
    uint16_t length = 0xffff; // 0 stands for 65536
};

struct reu_registers {
    uint8_t status = 0;
    uint8_t command = command_no_ff00_trigger;
    counters working;
    counters shadow;
    uint8_t int_mask_reg = interrupt_mask_unused_bits;
    uint8_t address_control_reg = control_unused_bits;
};

// Declared early because the device description points to it, while its body needs the image built
// from that description.
int reu_set_enabled(int value);

constexpr ram_image_device device{
    .name = "REU",
    .size_kb = 512,
    .sizes_kb = sizes_kb,
    .set_enabled = reu_set_enabled,
    .reset = reu_reset,
};

ram_image image{device, reu_enabled};
reu_registers rec;
// Low address bytes from this value up get no answer. The resource accepts nothing below
// register_count.
int first_unused_register;
unsigned irq_source = ~0u; // none until the machine exists
// Set while a command waits for a store to $FF00.
bool armed;
bool transferring; // the controller is master of the bus then, and deaf to its own registers

bool is_smallest_unit()
{
    return image.ram.size() == smallest_unit_size;
}

bool is_oversized_unit()
{
    return image.ram.size() > controller_range;
}

// Up to 512 KB only three bank bits exist, and the other five read as 1: a stored $02 reads back
// as $FA.
uint8_t unused_bank_bits()
{
    return is_oversized_unit() ? 0x00 : 0xf8;
}

void set_irq(bool asserted)
{
    interrupt_set_irq(maincpu_interrupt_status, irq_source, asserted, maincpu_clock);
}

// A mask of $DF lets the end of a block interrupt, but not a fault: event $40 passes and $20 does
// not. The top bit of the mask has to be set as well.
void interrupt_if_enabled(uint8_t events)
{
    if (rec.int_mask_reg & status_interrupt && rec.int_mask_reg & events & status_events) {
        rec.status |= status_interrupt;
        set_irq(true);
    }
}

// Has no side effects, so the snapshot can use it; reu_read_io2() adds the clearing of the status.
// The cast at the end cuts each 16-bit counter down to its low byte.
uint8_t peek_register(unsigned reg)
{
    const counters &now = rec.working;
    const std::array<unsigned, register_count> values{
        rec.status,
        rec.command,
        now.c64_address,
        unsigned(now.c64_address >> 8),
        now.reu_address,
        unsigned(now.reu_address >> 8),
        unsigned(now.bank | unused_bank_bits()),
        now.length,
        unsigned(now.length >> 8),
        rec.int_mask_reg,
        rec.address_control_reg,
    };
    return reg < register_count ? uint8_t(values[reg]) : 0xff;
}

// Storing $AB as the high byte turns $1234 into $AB34. Each copy keeps its own other byte, and the
// two can differ after a transfer without autoload.
void store_counter_byte(uint16_t counters::*counter, bool high, uint8_t value)
{
    for (counters *copy : {&rec.working, &rec.shadow}) {
        uint16_t &word = copy->*counter;
        word = uint16_t(high ? (word & 0x00ff) | value << 8 : (word & 0xff00) | value);
    }
}

void reu_store_register(unsigned reg, uint8_t value)
{
    // The status register has no case, so a store to it changes nothing.
    switch (reg) {
    case reg_command: rec.command = value; break;
    case reg_c64_address_low:
    case reg_c64_address_high: store_counter_byte(&counters::c64_address, reg == reg_c64_address_high, value); break;
    case reg_reu_address_low:
    case reg_reu_address_high: store_counter_byte(&counters::reu_address, reg == reg_reu_address_high, value); break;
    case reg_bank: rec.working.bank = rec.shadow.bank = value & ~unused_bank_bits(); break;
    case reg_length_low:
    case reg_length_high: store_counter_byte(&counters::length, reg == reg_length_high, value); break;
    case reg_interrupt_mask: rec.int_mask_reg = value | interrupt_mask_unused_bits; break;
    case reg_address_control: rec.address_control_reg = value | control_unused_bits; break;
    }
}

// The REU address joins bank and address register: bank 2 with $1000 is $21000. As vicii_due
// starts at 0, the first check always brings the VIC-II up to date.
struct transfer {
    uint16_t c64_address;
    uint32_t reu_address;
    uint32_t remaining;
    cpu_clock vicii_due = 0; // before this clock the VIC-II has nothing to do that could hold the bus
};

// Null where a 256 KB unit has empty sockets, and beyond an oversized one. The 128 KB unit repeats.
uint8_t *ram_cell(uint32_t address)
{
    // In a 128 KB unit $20005 reaches cell 5. In a 256 KB unit $40000 has no cell, so it reads as
    // $FF and stores to it are lost.
    if (is_smallest_unit())
        address %= smallest_unit_size;
    return address < image.ram.size() ? &image.ram[address] : nullptr;
}

uint8_t read_ram(uint32_t address)
{
    const uint8_t *cell = ram_cell(address);
    return cell ? *cell : 0xff;
}

void store_ram(uint32_t address, uint8_t value)
{
    if (uint8_t *cell = ram_cell(address))
        *cell = value;
}

void step(transfer &dma)
{
    // Counts down even if both addresses are fixed, which is what ends the loops of the transfers.
    --dma.remaining;
    if (!(rec.address_control_reg & control_fix_c64_address))
        ++dma.c64_address;
    if (rec.address_control_reg & control_fix_reu_address)
        return;

    ++dma.reu_address;
    // After $7FFFF comes 0, also in a 256 KB unit, whose upper half is empty. A 128 KB unit wraps
    // after $1FFFF; if it started above that, it runs on to $7FFFF and ram_cell() folds the
    // address.
    if ((dma.reu_address == controller_range && !is_oversized_unit()) ||
        (dma.reu_address == smallest_unit_size && is_smallest_unit()))
        dma.reu_address = 0;
}

// The VIC-II comes first on the bus: its bad lines and sprites stretch a transfer.
void catch_up_vicii(transfer &dma)
{
    if (maincpu_clock < dma.vicii_due)
        return;
    vicii_catch_up(0);
    dma.vicii_due = vicii_next_work_clock();
}

void spend_cycle(transfer &dma)
{
    ++maincpu_clock;
    catch_up_vicii(dma);
}

// A chip in the I/O area, the VIC-II itself or one that switches its memory, can bring the VIC-II's work forward.
constexpr uint16_t io_area_start = 0xd000;
constexpr uint16_t io_area_end = 0xe000;

void after_c64_access(transfer &dma)
{
    // Has to run before step() moves the address on. It goes by the address alone, so RAM mapped
    // there also brings an early catch-up.
    if (dma.c64_address >= io_area_start && dma.c64_address < io_area_end)
        dma.vicii_due = 0;
}

uint8_t read_c64(transfer &dma)
{
    const uint8_t value = c64mem_read(dma.c64_address);
    after_c64_access(dma);
    return value;
}

void store_c64(transfer &dma, uint8_t value)
{
    c64mem_store(dma.c64_address, value);
    after_c64_access(dma);
}

// The four kinds of transfer. Each returns the status bits it has earned.

uint8_t stash(transfer &dma)
{
    for (; dma.remaining > 0; step(dma)) {
        // The clock moves first, so the VIC-II has caught up with this cycle before C64 memory is
        // read.
        spend_cycle(dma);
        store_ram(dma.reu_address, read_c64(dma));
    }
    return status_end_of_block;
}

uint8_t fetch(transfer &dma)
{
    for (; dma.remaining > 0; step(dma)) {
        // Unlike in stash(), the VIC-II follows after the access. A store into the I/O area clears
        // vicii_due, so the catch-up takes place in the same round.
        ++maincpu_clock;
        store_c64(dma, read_ram(dma.reu_address));
        catch_up_vicii(dma);
    }
    return status_end_of_block;
}

uint8_t swap(transfer &dma)
{
    for (; dma.remaining > 0; step(dma)) {
        // Has to be fetched before store_ram() replaces it. Each pair takes two cycles, so 256
        // bytes need at least 512.
        const uint8_t from_reu = read_ram(dma.reu_address);
        spend_cycle(dma);
        store_ram(dma.reu_address, read_c64(dma));
        store_c64(dma, from_reu);
        spend_cycle(dma);
    }
    return status_end_of_block;
}

bool bytes_match(transfer &dma)
{
    return read_ram(dma.reu_address) == read_c64(dma);
}

uint8_t verify(transfer &dma)
{
    bool equal = true;
    // step() also runs after an unequal pair, so the addresses then point behind it. If the fourth
    // of five pairs differs, the loop ends with `remaining` at 1.
    for (; equal && dma.remaining > 0; step(dma)) {
        spend_cycle(dma);
        equal = bytes_match(dma);
    }
    if (dma.remaining == 0)
        return status_end_of_block | (equal ? 0 : status_fault);

    // The controller stops one cycle late, and has compared one more pair by then.
    spend_cycle(dma);
    // With one pair left, a match gives $60 and a difference $20. With more left the end of the
    // block is out of reach, so the extra pair is not read.
    return status_fault | (dma.remaining == 1 && bytes_match(dma) ? status_end_of_block : 0);
}

// In the order of the command's two type bits: 0 copies to the REU, 1 copies from it, 2 exchanges
// and 3 compares. The mask keeps the index within these four.
constexpr std::array transfer_types{stash, fetch, swap, verify};

void reu_dma_update_registers(const transfer &dma, uint8_t events)
{
    if (rec.command & command_autoload) {
        // The same transfer can then be started again without setting its counters.
        rec.working = rec.shadow;
    } else {
        // A stash of 256 bytes from $C000 leaves $C100 and a length of 1.
        rec.working = {
            .c64_address = dma.c64_address,
            .reu_address = uint16_t(dma.reu_address),
            .bank = uint8_t(dma.reu_address >> 16),
            .length = uint16_t(std::max(dma.remaining, 1u)), // the counter stops at 1
        };
    }
    // With these bits a finished command is not taken for an armed one when a snapshot is read.
    rec.command = (rec.command & ~command_execute) | command_no_ff00_trigger;
    rec.status |= events;
    interrupt_if_enabled(events);
}

void run_transfer()
{
    const counters &start = rec.working;
    transfer dma{
        .c64_address = start.c64_address,
        .reu_address = uint32_t(start.bank << 16 | start.reu_address),
        .remaining = start.length ? start.length : 0x10000u,
    };

    // The controller's stores are single ones, even if a read-modify-write instruction has started it.
    const bool rmw_flag = std::exchange(maincpu_rmw_flag, false);
    // Without this a fetch into $DF01 could start a second transfer inside the first, and change
    // the command while it is still in use.
    transferring = true;
    const uint8_t events = transfer_types[rec.command & command_transfer_type](dma);
    transferring = false;
    maincpu_rmw_flag = rmw_flag;

    reu_dma_update_registers(dma, events);
}

bool answers_at(uint16_t address)
{
    return !transferring && (address & 0xff) < first_unused_register;
}

int reu_set_enabled(int value)
{
    // A failure returns before the interrupt line is touched. A unit that has been switched off
    // must not go on holding the line.
    if (ram_image_set_enabled(image, value) < 0)
        return -1;
    if (!reu_enabled)
        set_irq(false);
    return 0;
}

int reu_set_first_unused_register(int value)
{
    first_unused_register = value;
    return 0;
}

} // namespace

int reu_resources_init()
{
    if (ram_image_register(image) < 0)
        return -1;
    return resources_register_int_table({{"REUfirstUnusedRegister", register_count, &first_unused_register,
                                          resource_at_least(register_count), reu_set_first_unused_register}});
}

int reu_cmdline_options_init()
{
    return cmdline_register_options({
        option_set("-reu", "REU", 1, "Enable the RAM expansion unit"),
        option_set("+reu", "REU", 0, "Disable the RAM expansion unit"),
        option_value("-reuimage", "REUfilename", text_id::param_name, "Specify name of REU image"),
        option_value("-reusize", "REUsize", "<size in KB>", "Size of the RAM expansion unit"),
    });
}

void reu_init()
{
    irq_source = interrupt_register_source(maincpu_interrupt_status, "REU");
}

void reu_reset()
{
    // The members not named go back to their defaults: addresses 0, length $FFFF in both sets of
    // counters, and no interrupt enabled. The contents of the RAM are left alone.
    rec = {.status = is_smallest_unit() ? uint8_t{0} : status_large_chips};
    armed = false;
    set_irq(false);
}

void reu_shutdown()
{
    ram_image_shutdown(image);
}

uint8_t reu_read_io2(uint16_t address)
{
    if (!answers_at(address))
        return 0xff;

    io_source = io_source_id::reu;
    // Taken before the flags are cleared, so the program still sees what it acknowledges by
    // reading. The bit for large chips stays.
    const uint8_t value = peek_register(address & decoded_address_bits);
    if ((address & 0xff) == reg_status) {
        rec.status &= ~(status_interrupt | status_events);
        set_irq(false);
    }
    return value;
}

void reu_store_io2(uint16_t address, uint8_t value)
{
    if (!answers_at(address))
        return;

    // Has to come first, because run_transfer() takes the type and the autoload bit from the
    // stored command. $91 fetches at once, while $81 waits for $FF00. A store to the interrupt
    // mask can raise the interrupt for an event that is still pending in the status.
    reu_store_register(address & decoded_address_bits, value);
    if ((address & 0xff) == reg_command && value & command_execute)
        reu_dma(value & command_no_ff00_trigger ? reu_trigger::immediate : reu_trigger::arm);
    else if ((address & 0xff) == reg_interrupt_mask)
        interrupt_if_enabled(rec.status);
}

void reu_dma(reu_trigger trigger)
{
    if (!reu_enabled || (trigger == reu_trigger::ff00_store && !armed))
        return;
    // Disarmed before the run, so that one arming gives one transfer.
    armed = trigger == reu_trigger::arm;
    if (!armed)
        run_transfer();
}

int reu_write_snapshot_module(snapshot &file)
{
    snapshot_registers registers;
    // Bytes 11 to 15 have no register and are written as $FF.
    for (unsigned reg = 0; reg < registers.size(); ++reg)
        registers[reg] = peek_register(reg);
    return ram_image_write_snapshot(image, file, module_name, registers);
}

int reu_read_snapshot_module(snapshot &file)
{
    snapshot_registers registers{};
    if (ram_image_read_snapshot(image, file, module_name, registers) < 0)
        return -1;
    if (!reu_enabled)
        return 0;

    // Set directly, since reu_store_register() ignores the status.
    rec.status = registers[reg_status];
    // Goes around reu_store_io2(), so that a restored command cannot start a transfer. Working and
    // shadow counters receive the same values.
    for (unsigned reg = reg_command; reg < register_count; ++reg)
        reu_store_register(reg, registers[reg]);
    // $81 was still waiting for $FF00 when it was saved, while $11 had run or had never been
    // started.
    armed = (rec.command & (command_execute | command_no_ff00_trigger)) == command_execute;
    interrupt_set_irq_without_clock(maincpu_interrupt_status, irq_source, rec.status & status_interrupt);
    return 0;
}
