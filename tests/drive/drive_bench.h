// A whole machine inside the test's own process, of which only the drives ever run. The test takes the place of the
// drive's processor, and moves its clock.
#pragma once

#include "core/machine_state.h"
#include "core/resources.h"
#include "core/startup/startup.h"
#include "drive/context.h"
#include "drive/cpu.h"
#include "media/bus/attach.h"
#include "support/own_process.h"
#include "true_drive.h"

#include <gtest/gtest.h>

struct drive_bench {
    test_folder folder;
    drive_context &drive = drive_get_context(0);
    drive_state &state = drive.state;

    // A process can start one machine only: a test makes its bench in_own_process.
    explicit drive_bench(int type, argument_list options = {}, const std::string &firmware = "jmp *")
    {
        const argument_list own = drive_options(folder, type, firmware);
        options.insert(options.begin(), own.begin(), own.end());
        options.insert(options.end(), {"+sound", "-config", folder.path("none")});
        EXPECT_EQ(startup_prepare(options), 0);
        run(10);
    }

    ~drive_bench() { attach_detach_all_images(); }

    // Lets the computer's time pass, with the drive running its firmware.
    void run(cpu_clock cycles) { drivecpu_catch_up_all(maincpu_clock += cycles); }

    uint8_t read(uint16_t address) { return drivemem_read(drive, address); }
    void store(uint16_t address, uint8_t value) { drivemem_store(drive, address, value); }

    // The disk is all the way in when this returns.
    void insert(const std::string &name, byte_view image)
    {
        ASSERT_EQ(attach_disk_image(8, folder.write(name, image)), 0);
        run(2'000'000);
    }
};
