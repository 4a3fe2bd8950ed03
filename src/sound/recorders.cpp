// The sound devices that write files, and the two that discard what they get. A header is written with placeholders
// for its sizes, which are filled in when the file is closed.
#include "sound/device.h"

#include "core/file_writer.h"
#include "core/heap.h"

#include <bit>

namespace
{

// The formats' sizes have 32 bits, and must still cover the header.
constexpr size_t max_data_bytes = 0xffffff00;

// One output file and the counts its header needs. The recordings are globals that serve one
// session after another, so start() sets the name and counts afresh.
struct recording {
    std::string name;
    file_writer file;
    uint32_t channels = 0;
    uint32_t samples = 0; // of all channels together
};

// A recording takes the place of an older file only when it ends whole.
bool start(recording &out, const std::string &argument, const char *default_name, const sound_format &format)
{
    out.name = argument.empty() ? default_name : argument;
    out.channels = format.channels;
    out.samples = 0;
    return out.file.replace(out.name) == 0;
}

// Gives an empty text as long as the file has not failed.
std::string failure_of(const recording &out)
{
    if (!out.file.failed())
        return {};
    return heap_format_string("Cannot write `%s': %s.", out.name.c_str(), out.file.reason().c_str());
}

int finish(recording &out)
{
    return out.file.close() == 0 ? 0 : 1;
}

int status_of(const recording &out)
{
    return out.file.ok() ? 0 : 1;
}

int end_header(recording &out)
{
    // Flushing here lets a write error show while the device is still being initialised, and not
    // only after samples have come in.
    out.file.flush();
    if (out.file.ok())
        return 0;
    // The result is not needed, since initialising fails in any case.
    finish(out);
    return 1;
}

bool has_room(const recording &out, std::span<const int16_t> samples)
{
    // Counts 2 bytes per sample, with the new batch included, so a batch is either accepted whole
    // or refused whole. The 8SVX recorder stores one byte per sample and so stops at half the
    // limit.
    return 2 * (out.samples + samples.size()) <= max_data_bytes;
}

int write_words(recording &out, std::span<const int16_t> samples, std::endian order)
{
    // The index of the low byte within each pair. The sample 0x1234 becomes 34 12 in little-endian
    // order and 12 34 in big-endian order, whatever the host's own order is.
    const size_t low = order == std::endian::little ? 0 : 1;
    byte_vector bytes(2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i + low] = static_cast<uint8_t>(samples[i]);
        bytes[2 * i + 1 - low] = static_cast<uint8_t>(samples[i] >> 8);
    }
    out.file.write(bytes);
    // The sizes patched in on closing are computed from this count.
    out.samples += static_cast<uint32_t>(samples.size());
    return status_of(out);
}

// Leaves the file position just after the patched field, so it is used only once all sample data
// has been written.
void patch_le32(recording &out, size_t offset, uint32_t value)
{
    out.file.seek(offset);
    out.file.le32(value);
}

void patch_be32(recording &out, size_t offset, uint32_t value)
{
    out.file.seek(offset);
    out.file.be32(value);
}

// RIFF WAVE

recording wav;

int sound_wav_init(const std::string &argument, sound_format &format)
{
    constexpr uint16_t pcm = 1;
    if (!start(wav, argument, "orbasnd.wav", format))
        return 1;
    file_writer &file = wav.file;
    file.text("RIFFllllWAVEfmt ");
    file.le32(16);
    file.le16(pcm);
    file.le16(static_cast<uint16_t>(wav.channels));
    file.le32(format.rate);
    // Bytes per second, followed by the bytes in one frame of all channels.
    file.le32(format.rate * wav.channels * 2);
    file.le16(static_cast<uint16_t>(wav.channels * 2));
    file.le16(16);
    file.text("datallll");
    return end_header(wav);
}

int sound_wav_write(std::span<const int16_t> samples)
{
    // A full file refuses the batch with a failure status and stays as it was, so that it can
    // still be closed with valid sizes.
    return has_room(wav, samples) ? write_words(wav, samples, std::endian::little) : 1;
}

int sound_wav_close()
{
    // The header has 44 bytes, and the RIFF size leaves out the first 8. With 1000 samples the two
    // sizes are 2036 and 2000.
    patch_le32(wav, 4, 36 + 2 * wav.samples);
    patch_le32(wav, 40, 2 * wav.samples);
    return finish(wav);
}

// AIFF

recording aiff;

// An 80-bit floating-point number: a biased exponent, and a mantissa that begins with its leading 1.
void write_extended(file_writer &file, uint16_t value)
{
    // The value must not be 0, which has no leading 1. For 8000 the exponent is 12, so the words
    // are 0x400b and 0xfa00; for 44100 they are 0x400e and 0xac44.
    const int exponent = std::bit_width(value) - 1;
    file.be16(static_cast<uint16_t>(0x3fff + exponent));
    file.be16(static_cast<uint16_t>(value << (15 - exponent)));
    file.fill(0, 6);
}

int sound_aiff_init(const std::string &argument, sound_format &format)
{
    // The upper bound also keeps the rate within the 16 bits that write_extended() takes.
    if (format.rate < 8000 || format.rate > 48000) {
        aiff.file.discard();
        return 1;
    }
    if (!start(aiff, argument, "orbasnd.aiff", format))
        return 1;
    file_writer &file = aiff.file;
    file.text("FORMssssAIFFCOMM");
    file.be32(18);
    file.be16(static_cast<uint16_t>(aiff.channels));
    file.text("ffff");
    file.be16(16);
    write_extended(file, static_cast<uint16_t>(format.rate));
    file.text("SSNDssss");
    // The offset and block size of the sound chunk, both 0. They count towards its size, hence the
    // 8 added on closing.
    file.fill(0, 8);
    return end_header(aiff);
}

int sound_aiff_write(std::span<const int16_t> samples)
{
    return has_room(aiff, samples) ? write_words(aiff, samples, std::endian::big) : 1;
}

int sound_aiff_close()
{
    // The header has 54 bytes, 8 of which the FORM size leaves out. The field at 22 counts frames,
    // so a stereo recording of 1000 samples has 500 there.
    patch_be32(aiff, 4, 46 + 2 * aiff.samples);
    patch_be32(aiff, 22, aiff.samples / aiff.channels);
    patch_be32(aiff, 42, 8 + 2 * aiff.samples);
    return finish(aiff);
}

// Creative Voice. A block's length has only 24 bits, so a long recording is a chain of blocks.

constexpr uint8_t voc_sound_block = 9;
// Carries on the samples of the block before it, and has no format fields of its own.
constexpr uint8_t voc_continuation_block = 2;
// Unless a single batch is larger, a block stays below this many samples. At 2 bytes each that is
// less than 14647296 bytes, which fits in 24 bits even with the 12 bytes of format fields.
constexpr size_t voc_block_limit = 0x6fc000;

recording voc; // its count of samples is the current block's
// Where the open block's length field is, for end_voc_block() to fill in.
size_t voc_length_offset;

void begin_voc_block(uint8_t type)
{
    voc.file.u8(type);
    // Taken after the type byte, so that it points at the 3 placeholder bytes.
    voc_length_offset = voc.file.position();
    voc.file.text("sss");
    voc.samples = 0;
}

void end_voc_block()
{
    const size_t end = voc.file.position();
    // The length covers neither the type byte nor the field itself. It is stored low word first:
    // 0x123456 is written as 0x3456 and then 0x12.
    const size_t length = end - voc_length_offset - 3;
    voc.file.seek(voc_length_offset);
    voc.file.le16(static_cast<uint16_t>(length));
    voc.file.u8(static_cast<uint8_t>(length >> 16));
    // Back to the end, or the next block would overwrite this one's samples.
    voc.file.seek(end);
}

int sound_voc_init(const std::string &argument, sound_format &format)
{
    constexpr uint16_t header_size = 0x1a;
    constexpr uint16_t version = 0x0114;
    // The format defines this as the complement of the version plus 0x1234, cut to 16 bits.
    constexpr uint16_t version_check = 0x111f;
    constexpr uint16_t signed_words = 4;
    if (!start(voc, argument, "orbasnd.voc", format))
        return 1;
    file_writer &file = voc.file;
    file.text("Creative Voice File\x1a");
    file.le16(header_size);
    file.le16(version);
    file.le16(version_check);
    begin_voc_block(voc_sound_block);
    file.le32(format.rate);
    file.u8(16);
    file.u8(static_cast<uint8_t>(voc.channels));
    file.le16(signed_words);
    file.fill(0, 4);
    return end_header(voc);
}

int sound_voc_write(std::span<const int16_t> samples)
{
    // The block is changed before the batch is written, so a batch is never split between two
    // blocks.
    if (voc.samples + 2 * samples.size() >= voc_block_limit) {
        end_voc_block();
        begin_voc_block(voc_continuation_block);
    }
    return write_words(voc, samples, std::endian::little);
}

int sound_voc_close()
{
    // The last block is still open, with placeholders for its length.
    end_voc_block();
    return finish(voc);
}

// IFF 8SVX. Its samples have 8 bits, and the whole left channel comes before the right.

recording iff;
// The right channel can be written only after the whole left one, so it is held in memory and
// grows for as long as a stereo recording runs.
byte_vector iff_right_channel;

int sound_iff_init(const std::string &argument, sound_format &format)
{
    constexpr uint32_t full_volume = 0x10000;
    constexpr uint32_t left_and_right = 6;
    // The header has only 16 bits for the rate.
    if (format.rate > UINT16_MAX) {
        iff.file.discard();
        return 1;
    }
    if (!start(iff, argument, "orbasnd.iff", format))
        return 1;
    file_writer &file = iff.file;
    file.text("FORMssss8SVXVHDR");
    file.be32(20);
    file.text("oooo");
    file.fill(0, 8); // no repeating part
    file.be16(static_cast<uint16_t>(format.rate));
    file.u8(1); // one octave
    file.u8(0); // no compression
    file.be32(full_volume);
    if (iff.channels == 2) {
        file.text("CHAN");
        file.be32(4);
        file.be32(left_and_right);
    }
    file.text("BODYssss");
    return end_header(iff);
}

int sound_iff_write(std::span<const int16_t> samples)
{
    if (!has_room(iff, samples))
        return 1;
    byte_vector left;
    // The channel follows from the index within the batch, so each stereo batch must begin with a
    // left sample. In mono everything goes left. Only the high byte is kept: 0x1234 becomes 0x12.
    for (size_t i = 0; i < samples.size(); ++i)
        (i % iff.channels == 0 ? left : iff_right_channel).push_back(static_cast<uint8_t>(samples[i] >> 8));
    iff.file.write(left);
    // Counts both channels, including the right samples not yet in the file. At one byte each,
    // this is also the size of the body.
    iff.samples += static_cast<uint32_t>(samples.size());
    return status_of(iff);
}

int sound_iff_close()
{
    // The CHAN chunk, present only in stereo, accounts for the 12 bytes of difference. The body's
    // size is the last field of the header in both cases.
    const uint32_t header_size = iff.channels == 2 ? 60 : 48;
    // This has to come before the patches, which move the file position away from the end.
    iff.file.write(iff_right_channel);
    // Frees the memory and leaves nothing behind for the next recording.
    iff_right_channel = byte_vector();
    patch_be32(iff, 4, header_size - 8 + iff.samples);
    patch_be32(iff, 20, iff.samples / iff.channels);
    patch_be32(iff, header_size - 4, iff.samples);
    return finish(iff);
}

// Raw samples

recording raw;

int sound_fs_init(const std::string &argument, sound_format &format)
{
    // Changes the caller's format, so that it learns the output is mono.
    format.channels = 1;
    return start(raw, argument, "orbasnd.raw", format) ? 0 : 1;
}

int sound_fs_write(std::span<const int16_t> samples)
{
    // There is no header with a size to overflow, so the length is not checked. The bytes are in
    // the host's order.
    return write_words(raw, samples, std::endian::native);
}

int sound_fs_close()
{
    return finish(raw);
}

// A text with a line for each register write, and the engine's state after each frame.

recording dump;

int sound_dump_init(const std::string &argument, sound_format &format)
{
    format.channels = 1;
    return start(dump, argument, "orbasnd.sid", format) ? 0 : 1;
}

int sound_dump_log_store(int reg, uint8_t value, cpu_clock cycles_since_last)
{
    // Cycles since the last write, register and value, all in decimal: 15 written to register 0x18
    // after 20 cycles gives "20 24 15".
    dump.file.print("%d %d %d\n", static_cast<int>(cycles_since_last), reg, value);
    return status_of(dump);
}

int sound_dump_flush(const std::string &engine_state)
{
    dump.file.text(engine_state);
    // Passes on each frame's text at once, so that a write error shows up in this call's status.
    dump.file.flush();
    return status_of(dump);
}

int sound_dump_close()
{
    return finish(dump);
}

// The file that a recorder writes, and why its last step failed.
template <recording &out>
std::string failure_text()
{
    // With the recording as a template argument, each device gets a plain function that needs no
    // parameter to find its file.
    return failure_of(out);
}

// A recorder of samples into a file of its own format.
template <recording &out>
constexpr sound_device recorder(const char *name, decltype(sound_device::init) init,
                                decltype(sound_device::write) write, decltype(sound_device::close) close)
{
    return {.name = name, .init = init, .write = write, .close = close, .failure = failure_text<out>};
}

// A device fills in only the operations it has. The dump device has no write function: it takes
// register writes and engine states in place of samples.
constexpr sound_device devices[] = {
    {.name = "dummy"},
    recorder<raw>("fs", sound_fs_init, sound_fs_write, sound_fs_close),
    {.name = "speed"},
    {.name = "dump",
     .init = sound_dump_init,
     .dump = sound_dump_log_store,
     .flush = sound_dump_flush,
     .close = sound_dump_close,
     .failure = failure_text<dump>},
    recorder<wav>("wav", sound_wav_init, sound_wav_write, sound_wav_close),
    recorder<voc>("voc", sound_voc_init, sound_voc_write, sound_voc_close),
    recorder<iff>("iff", sound_iff_init, sound_iff_write, sound_iff_close),
    recorder<aiff>("aiff", sound_aiff_init, sound_aiff_write, sound_aiff_close),
};

} // namespace

void sound_recorders_register()
{
    // The devices are registered in the order of the table, which lives as long as the program.
    for (const sound_device &device : devices)
        sound_register_device(device);
}
