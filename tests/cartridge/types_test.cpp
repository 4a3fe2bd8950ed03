/*
 * Checks the memory map of the cartridge types by running a bus script against a generated image
 * for each. The cases table pairs an image with a script, and one parameterized test builds the
 * image, attaches it and runs the script. A wrong bank or line shows up as a wrong block number.
 * Expert and ISEPIC have tests of their own, as they hold RAM that the script must program before
 * they can freeze.
 */
#include "cartridge/images.h"
#include "support/bus_script.h"

#include <gmock/gmock.h>

namespace
{

// In the scripts a ROM reads as the number of its 8 KB block in the file. $8000 reads $CC without ROML, $A000 reads $BA
// without ROMH, $F800 reads $FF outside Ultimax, and $0002 counts the NMIs that went through the cartridge's vector.
struct type_case {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *raw_option;      // or null, for a CRT file
    unsigned blocks_or_hardware; // the length of the raw image, or the CRT file's hardware type
    // Used for a CRT file only; raw images leave it empty.
    std::vector<test_chip> chips;
    const char *script;
};

// The chip at $8000 reads as 0 and the one at $A000 as 1.
const std::vector<test_chip> roml_and_romh{{0, 0x8000, 8}, {0, 0xa000, 8}};

// Bits 3 and 4 choose the bank: 18 gives 3 and 09 gives 1. Bit 5 shows RAM, which the script
// reaches at both $9F10 and $DF10. Bit 2 in 0C locks the register, so the 18 after it leaves bank
// 1 in place until the freeze. The freeze shows bank 0 at $E000 with the RAM kept, and 50 ends it.
constexpr const char *action_replay =
    "8000:00 a000:ba de00=18 8000:03 df00:03 de00=09 8000:01 a000:01 de00=02 8000:cc "
    "de00=23 f800:00 9f10=5a df10:5a df11=a5 9f11:a5 de00=20 8000=77 8000:ff "
    "de00=0c 8000:01 de00=18 8000:01 "
    "{cartfreeze} 0002:01 f800:00 9f10:5a de00=50 8000:02 f800:ff {cartfreeze} 0002:02";
// Here the bank comes from bits 0 and 4: 1B gives 3, 18 gives 2 and 01 gives 1. After 06 has
// switched the cartridge off, 0A has no effect until a freeze.
constexpr const char *action_replay4 =
    "8000:01 de00=1b 8000:03 a000:ba df00:03 de00=18 8000:02 a000:02 de00=01 f800:01 de00=06 8000:cc de00=0a 8000:cc "
    "{cartfreeze} 0002:01 f800:00 de00=0b 8000:01";
// Unlike on the types above, bit 2 neither hides the ROM nor locks the register: 1C shows bank 3
// and the next store still works. With 22 the RAM is at $A000 and $E000, and 20 shows the same RAM
// at $8000.
constexpr const char *action_power =
    "8000:00 de00=1c 8000:03 de00=08 8000:01 df00:01 de00=03 a000:55 de00=22 8000:00 b800=5a b800:5a f800:5a "
    "de00=20 9800:5a df00=a5 9f00:a5 {cartfreeze} 0002:01 f800:00 9800:5a";
// Banks are 16 KB, chosen by bits 2 and 4, so 16 gives bank 3, which is blocks 6 and 7. $DE01
// reaches the same register, $DE02 does not. Stores of 11 and 22 under different banks must not
// overwrite each other.
constexpr const char *super_snapshot5 =
    "8000:00 a000:01 de00=16 8000:06 a000:07 de80:06 de02=02 8000:06 de01=07 8000:02 a000:ba "
    "de00=00 f800:01 8000=11 de00=04 f800:03 8000=22 de00=00 8000:11 de00=0d 8000:cc f800:ff "
    "{cartfreeze} 0002:01 f800:01 8000:22";
// The ROM stays readable at $DF00 whether or not ROML is on. ROML is gone after the read of $DF38,
// the read of $DF00 does not change that, and the one of $DF18 brings it back.
constexpr const char *epyx = "8000:00 df38:00 8000:cc df00:00 8000:cc df18:00 8000:00";
// The read of $DF00 takes away just the upper 8 KB.
constexpr const char *westermann = "8000:00 a000:01 df00 8000:00 a000:ba";
// The address decides, not the value: 06 selects the second bank, 03 switches off and 01 returns
// to the first.
constexpr const char *structured_basic = "8000:00 de06=00 8000:01 de03 8000:cc de01 8000:00";
// ROML needs many accesses: it is still off after 255 reads of $DE61 and on after one more, and it
// takes 256 reads of $DFA1 to go off again. ROMH replaces the KERNAL until the detach.
constexpr const char *stardos =
    "f800:01 8000:cc de61*255 dfa1 8000:cc de61 8000:00 dfa1*255 8000:00 dfa1 8000:cc {detach $20} f800:ff";

// Types with both a raw and a CRT form share one script, so the two must behave alike. What is
// read is the block's place in the file, not its bank: in banked_scrambled, chips for banks 0, 8
// and $39 read as 0, 1 and 2. With 16 KB chips, bank n holds blocks 2n and 2n + 1, so bank 3 of
// super_games reads as 6. In zaxxon the 4 KB chip still counts as block 0, and the read at $9FFB
// switches $A000 from block 2 to block 1.
const type_case cases[] = {
    {"generic_8k", "-cart8", 1, {}, "8000:00 a000:ba 8000=55 8000:00 0001=35 0000=07 8000:55"},
    {"generic_16k", "-cart16", 2, {}, "8000:00 a000:01 f800:ff {cartfreeze} f800:ff {detach $20} 8000:cc a000:ba"},
    {"generic_8k_crt", nullptr, 0, banks(1, 8), "8000:00 a000:ba"},
    {"generic_16k_crt", nullptr, 0, banks(1, 16), "8000:00 a000:01"},
    {"generic_ultimax", nullptr, 0, {{0, 0x8000, 8}, {0, 0xe000, 8}}, "8000:00 f800:01 d020=05 d020&0f:05"},

    {"action_replay", "-cartar", 4, {}, action_replay},
    {"action_replay_crt", nullptr, 1, banks(4, 8), action_replay},
    {"action_replay3",
     "-cartar3",
     2,
     {},
     "8000:01 de00=08 8000:00 de00=09 df00:01 de00=04 8000:cc de00=08 8000:cc "
     "{cartfreeze} 0002:01 f800:00 de00=09 8000:01 f800:ff {cartfreeze} 0002:02"},
    {"action_replay4", "-cartar4", 4, {}, action_replay4},
    {"action_replay4_crt", nullptr, 30, banks(4, 8), action_replay4},
    {"action_power", "-cartap", 4, {}, action_power},
    {"action_power_crt", nullptr, 9, banks(4, 8), action_power},
    {"retro_replay",
     "-cartrr",
     8,
     {},
     "8000:00 de00=80 8000:04 de00=99 a000:07 df00:07 de01:98 de00=2b 9f00=11 9e80=22 df00:ff "
     "de01=4a de00:4a de80:22 de81=33 9e81:33 df00=44 9f00:11 de01=00 de00:4a "
     "de00=06 8000:cc de00=00 8000:cc {cartfreeze} 0002:01 f800:00"},
    {"retro_replay_without_freeze", "-cartrr", 4, {}, "de00=88 8000:01 de01=04 {cartfreeze} 0002:00 f800:ff"},

    {"super_snapshot5", "-cartss5", 8, {}, super_snapshot5},
    {"super_snapshot5_crt", nullptr, 20, banks(4, 16), super_snapshot5},
    {"super_snapshot4",
     "-cartss4",
     4,
     {},
     "8000:02 a000:03 df01:ff df80:02 de10=5a de10:5a df00=02 8000:00 a000:01 df00=83 a000:ba df00=09 8000:cc "
     "df00=06 df01=fe df01:fe f800:03 9e10:5a df01=10 df01:fe df01=ff f800:ff 8000:02 "
     "{cartfreeze} 0002:01 f800:01 9e10:5a"},
    {"final3", nullptr, 3, banks(4, 16),
     "8000:00 a000:01 dfff=43 8000:06 a000:07 de00:06 df00:06 dffe=40 8000:06 dfff=62 8000:04 a000:ba dfff=70 8000:cc "
     "dfff=11 0002:01 f800:03 dfff=70 f800:ff {cartfreeze} 0002:02 f800:01"},
    {"final1", nullptr, 13, banks(1, 16),
     "a000:01 de00:00 8000:cc df00:00 a000:01 de00=00 8000:cc df00=00 8000:00 {cartfreeze} 0002:01 f800:01"},
    {"kcs_power", nullptr, 2, roml_and_romh,
     "8000:00 a000:ba de02:00 8000:cc de00=00 a000:01 de00 a000:ba df10=5a a000:01 df10:5a "
     "df80 f800:01 df10=00 f800:01 de02 {cartfreeze} 0002:01 f800:01"},

    {"banked_16k", nullptr, 5, banks(64, 8), "8000:00 a000:00 de00=bf 8000:3f a000:3f de00=11 8000:11"},
    {"banked_scrambled",
     nullptr,
     7,
     {{0x00, 0x8000, 8}, {0x08, 0x8000, 8}, {0x39, 0x8000, 8}},
     "8000:00 de00=08 8000:01 de00=39 8000:02"},
    {"banked_by_store", nullptr, 15, banks(64, 8), "8000:00 a000:ba de7e=00 8000:3e de00 8000:00"},
    {"banked_by_read", nullptr, 17, banks(16, 8), "8000:00 a000:ba de13 8000:03 de05=05 8000:03"},
    {"banked_8k", nullptr, 19, banks(16, 8), "8000:00 de00=80 8000:cc de00=05 8000:05 a000:ba"},
    {"super_games", nullptr, 8, banks(4, 16),
     "a000:ba df00=01 8000:02 a000:03 df00=07 8000:06 a000:ba df00=0c 8000:cc"},
    {"magic_formel", nullptr, 14, banks(8, 8),
     "f800:00 8000:cc a000:ba 4000=5a 4000:5a df03=00 f800:03 df85=00 de10=11 e511=22 de11:22 df86=00 de10:ff "
     "df11=00 f800:ff"},
    {"zaxxon", nullptr, 18, {{0, 0x8000, 4}, {1, 0xa000, 8}, {0, 0xa000, 8}}, "8000:00 a000:02 9ffb:00 a000:01"},
    {"comal80", nullptr, 21, banks(4, 16), "a000:01 de00=83 8000:06 a000:07 de00=01 8000:06"},
    {"ross", nullptr, 23, banks(2, 16), "a000:01 de00 8000:02 a000:03 df00 8000:cc a000:ba"},
    {"ross_with_one_chip", nullptr, 23, banks(1, 16), "de00 8000:00 a000:01"},

    {"dela_ep64",
     nullptr,
     24,
     {{0, 0x8000, 8}, {2, 0x8000, 32}},
     "8000:00 de00=01 8000:ff de00=02 8000:01 de00=32 8000:04 de00=33 8000:00 de00=80 8000:cc"},
    {"dela_ep7x8", nullptr, 25, banks(4, 8), "de00=fb 8000:02 de00=f6 8000:03 de00=7f 8000:ff de00=ff 8000:cc"},
    {"dela_ep256", nullptr, 26, banks(33, 8), "8000:00 de00=00 8000:19 de00=37 8000:08 de00=80 8000:cc"},
    {"rex_ep256",
     nullptr,
     27,
     {{0, 0x8000, 8}, {3, 0x8000, 16}, {1, 0x8000, 32}},
     "8000:00 dfa0=20 8000:05 dfa0=32 8000:02 dfa0=08 dfa0=40 dfa1=00 8000:02 dfa0=01 8000:ff dfc0 8000:cc dfe0 "
     "8000:ff"},

    {"simons_basic", nullptr, 4, roml_and_romh, "a000:01 de00 8000:00 a000:ba de00=00 a000:01"},
    {"epyx", "-cartepyx", 1, {}, epyx},
    {"epyx_crt", nullptr, 10, banks(1, 8), epyx},
    {"westermann", "-cartwestermann", 2, {}, westermann},
    {"westermann_crt", nullptr, 11, banks(1, 16), westermann},
    {"rex", nullptr, 12, banks(1, 8), "8000:00 dfbf 8000:cc dfc0 8000:00"},
    {"warpspeed", nullptr, 16, banks(1, 16), "a000:01 df00=00 8000:cc deff:00 dffb:02 de00=00 a000:01"},
    {"structured_basic", "-cartstb", 2, {}, structured_basic},
    {"structured_basic_crt", nullptr, 22, banks(2, 8), structured_basic},
    {"mikro_assembler", nullptr, 28, banks(1, 8), "8000:00 de00:00 dffd:f4"},
    {"stardos", "-cartstardos", 2, {}, stardos},
    {"stardos_crt", nullptr, 31, roml_and_romh, stardos},
    {"ieee488", "-cartieee488", 1, {}, "8000:00 9ffd:00 df0b=5a df03:5a"},
    {"ide64",
     "-cartide",
     8,
     {},
     "8000:00 a000:ba de32:12 de35=00 8000:06 de60:06 defc=00 a000:07 de32:1c "
     "defe=00 f800:07 a000:07 4000=5a c000:5a deff=00 8000:cc 4000=00 defe=00 4000:5a defb=01 8000:cc defd=00 8000:cc"},
};

class cartridge_types : public testing::TestWithParam<type_case>
{
};

TEST_P(cartridge_types, show_the_banks_and_lines_that_their_registers_select)
{
    const type_case &type = GetParam();
    const test_folder folder;
    // The same field counts blocks for a raw image and gives the hardware type for a CRT file,
    // depending on whether there is an option.
    const byte_vector image =
        type.raw_option ? rom_blocks(type.blocks_or_hardware) : crt_file(type.blocks_or_hardware, type.chips);
    run_script_in_ram(folder,
                      {"+cartreset", type.raw_option ? type.raw_option : "-cartcrt", folder.write("image", image)},
                      type.script);
}

INSTANTIATE_TEST_SUITE_P(all, cartridge_types, testing::ValuesIn(cases),
                         [](const auto &test) { return test.param.name; });

// CIA 2's first timer runs out once.
constexpr const char *cause_nmi = " dd04=02 dd05=00 dd0d=81 dd0e=19 0000*4 dd0d ";

TEST(expert, is_programmed_and_then_takes_over_at_an_nmi)
{
    const test_folder folder;
    // The RAM gets a marker at $9800 and the NMI vector $0200 while it is open for programming,
    // when an NMI does not yet go through it. In mode 2 it is hidden until an NMI brings it in at
    // $E000, so the marker appears at $F800. Reading $DE00 hides it again, and after the detach
    // the count must stay at 1. cause_nmi ends by reading $DD0D, which acknowledges the NMI so
    // that the next one can occur.
    run_script_in_ram(folder, {"+cartreset", "-cartexpert"},
                      std::string{"8000:00 9800=5a 9ffa=00 9ffb=02 9800:5a"} + cause_nmi + "0002:00 " +
                          R"({resourceset "CartridgeMode" "2"} 8000:cc)" + cause_nmi +
                          "0002:01 f800:5a a000:ba de00 f800:ff 8000:cc {detach $20}" + cause_nmi + "0002:01 f800:ff");
}

TEST(expert, starts_its_program_at_a_reset_while_it_is_on)
{
    const test_folder folder;
    // Hardware type 6 is the Expert, loaded here with a block whose reset vector points to a JAM
    // at $F400. Hitting it shows that the reset took its vector from the cartridge.
    const std::string file = folder.write("expert.crt", crt_file(6, banks(1, 8)));
    const machine_result result = run_as_kernal(folder, "STOP", {.options = {"-cartcrt", file}, .commands = "reset\n"});
    EXPECT_THAT(result.err, testing::HasSubstr("JAM at $F400"));
}

// The switch starts out on, which shows the RAM without freezing, so that the program can set the vector.
TEST(isepic, freezes_with_its_own_vector_and_leaves_all_other_memory_in_place)
{
    const test_folder folder;
    const std::string config = folder.write("isepic.cfg", std::string_view{"[C64]\nIsepicSwitch=1\nIsepic=1\n"});
    // Accesses to $DE01 and $DE04 select different pages of the RAM at $DF00, so 44 and 11 do not
    // overwrite each other. The vector goes into the page that is seen at $FFFA after the freeze,
    // and a store to $FFFA then shows at $DFFA too. $F800, $8000 and $A000 keep what they had.
    // With the switch off, the KERNAL's own vector returns.
    run_script_in_ram(folder, {"-config", config},
                      "de01 df10=44 de04 df10=11 dffa=00 dffb=02 de01=00 df10:44 de04 "
                      "{cartfreeze} 0002:01 fffb:02 f800:ff 8000:cc a000:ba 8000=5a 8000:5a fffa=77 dffa:77 "
                      R"({resourceset "IsepicSwitch" "0"} fffb&e0:e0 8000:5a)");
}

} // namespace
