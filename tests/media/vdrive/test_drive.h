// A virtual drive with a freshly formatted disk, driven as a computer would drive it.
#pragma once

#include "media/vdrive/bam.h"
#include "media/vdrive/command.h"
#include "media/vdrive/iec.h"
#include "support/files.h"

#include <gmock/gmock.h>

struct test_drive {
    test_folder folder;
    std::unique_ptr<disk_image> image;
    vdrive drive;

    explicit test_drive(disk_image_type type = disk_image_type::d64)
    {
        EXPECT_EQ(disk_create_blank_image(folder.path("disk"), type), 0);
        attach();
        EXPECT_EQ(vdrive_command_format(drive, "TEST,AB"), 0);
        close(15);
    }

    void attach(bool read_only = false)
    {
        // The image in the drive holds the file, so it goes first.
        if (image)
            vdrive_detach_image(drive);
        image.reset();
        image = disk_image_open(folder.path("disk"),
                                read_only ? disk_image_access::read_only : disk_image_access::in_place);
        vdrive_setup_unit(drive, 8);
        EXPECT_EQ(vdrive_attach_image(*image, 8, drive), 0);
    }

    int open(unsigned channel, std::string_view name) { return vdrive_iec_open(drive, bytes_of(name), channel); }
    int close(unsigned channel) { return vdrive_iec_close(drive, channel); }

    // Gives the status bits of all the bytes together.
    int print(unsigned channel, std::string_view text)
    {
        int status = 0;
        for (const uint8_t byte : bytes_of(text))
            status |= vdrive_iec_write(drive, byte, channel);
        vdrive_iec_listen(drive, channel);
        vdrive_iec_flush(drive, channel);
        return status;
    }

    // Up to the first byte that comes with a status.
    std::string input(unsigned channel)
    {
        std::string text;
        for (int status = 0; status == 0;) {
            uint8_t byte = 0;
            status = vdrive_iec_read(drive, byte, channel);
            text += static_cast<char>(byte);
        }
        return text;
    }

    // Reads the message without its carriage return, and clears it.
    std::string status()
    {
        const std::string message = input(15);
        close(15);
        return message.substr(0, message.size() - 1);
    }

    int code() { return std::stoi(status()); }

    int command(std::string_view text)
    {
        print(15, text);
        return code();
    }

    int save(std::string_view name, std::string_view data, unsigned channel = 1)
    {
        if (open(channel, name) == 0)
            print(channel, data);
        close(channel);
        return code();
    }

    std::string load(std::string_view name)
    {
        const std::string data = open(0, name) == 0 ? input(0) : "error " + std::to_string(code());
        close(0);
        return data;
    }

    disk_sector block(block_address at) const
    {
        disk_sector data{};
        EXPECT_EQ(block_read(*image, at, data), 0);
        return data;
    }

    void poke(block_address at, size_t offset, const byte_vector &bytes)
    {
        disk_sector data = block(at);
        std::ranges::copy(bytes, data.begin() + offset);
        EXPECT_EQ(block_write(*image, at, data), 0);
    }

    unsigned free_blocks() const { return vdrive_bam_free_block_count(drive); }

    // The BAM on the disk is just what the files call for.
    void expect_consistent()
    {
        const byte_vector before = folder.read("disk");
        EXPECT_EQ(command("V"), 0);
        EXPECT_TRUE(folder.read("disk") == before);
    }
};

inline std::string random_text(size_t size, unsigned seed = 1)
{
    return std::string(text_of(test_pattern(size, seed)));
}
