// The dialogs, in front of a machine that runs on its own thread.
#include "frontend/qt/dialogs.h"

#include "arch/os2/frontend.h"
#include "arch/os2/menu_commands.h"
#include "arch/os2/ui.h"
#include "arch/os2/ui_settings.h"
#include "arch/os2/vsync_os2.h"
#include "c64/memory.h"
#include "core/heap.h"
#include "core/resources.h"
#include "frontend/qt/widgets.h"
#include "frontend/running_machine.h"
#include "media/bus/attach.h"
#include "media/disk/disk_image.h"
#include "media/vdrive/vdrive.h"
#include "support/machine.h"

#include <QtTest>
#include <QtWidgets>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace
{

using testing::ElementsAre;
using testing::HasSubstr;

// The address that the small test programs store their marker at. The same number is the operand
// of their STA, in decimal as 49443, and the index into c64_ram when program_runs() looks for the
// marker.
constexpr unsigned marker_address = 0xc123;

// Gathers the text of each box in the order shown. It is not emptied between steps, so a test that
// expects an exact list from one step clears it just before that step.
std::vector<std::string> box_texts;
// The text of the button that answer_box() presses, with the tilde it carries in the box. "~No" to
// begin with; no_file_is_overwritten_unasked changes it between two presses of the same button.
const char *box_answer = "~No";

// Stands in for the user at a message box: notes the text and returns at once, so no test blocks
// on a box. It presses the button whose text equals box_answer; a box without such a button, for
// instance one that only informs, gets its default answer.
int answer_box(const message_box &box)
{
    box_texts.push_back(box.text);
    const auto button = std::ranges::find(box.buttons, std::string_view{box_answer}, &message_button::text);
    return button == box.buttons.end() ? box.default_id : button->id;
}

// What the steps write to standard error.
std::string standard_error_of(const test_folder &folder, const std::function<void()> &steps)
{
    // Flushed first, so that text still buffered from before the steps goes to the old target and
    // is not taken for theirs.
    std::fflush(stderr);
    // The redirection is made on the descriptor and not on the stream, so it also catches what
    // other threads, the machine's among them, write while the steps run. Output that comes after
    // the steps have returned is missed, which is why steps with a delayed effect call settle()
    // themselves.
    const int terminal = dup(STDERR_FILENO);
    // O_TRUNC empties the file at each call, so a call returns only what its own steps wrote. All
    // calls share this one file, so they must not be nested.
    const int file = open(folder.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    // Descriptor 2 now refers to the file too, so this one is no longer needed.
    close(file);
    steps();
    // Flushed again before the old target comes back; otherwise buffered text of the steps would
    // go there and be absent from the result.
    std::fflush(stderr);
    dup2(terminal, STDERR_FILENO);
    close(terminal);
    return folder.read_text("stderr");
}

// Finds a control by what the user reads on it. Ampersands that mark shortcut keys are dropped
// from the control's text, so "&Apply" is found as "Apply". Fields such as spin boxes and line
// edits, whose own text is their content, are found by their accessible name. The first match
// wins.
template <typename Control = QAbstractButton>
Control *labelled(QWidget *dialog, const QString &text)
{
    for (Control *control : dialog->findChildren<Control *>()) {
        if (control->property("text").toString().remove('&') == text || control->accessibleName() == text)
            return control;
    }
    // The callers use the result without a look at it, so there is nothing sensible to return. The
    // failure is recorded first, to name the control that was looked for, and then the whole
    // program ends.
    ADD_FAILURE() << "no control " << qPrintable(text);
    std::abort();
}

// Fills in the name field that Qt's own file dialog calls "fileNameEdit". The text is set in one
// go and without Return, so nothing is confirmed until a button is clicked. A name without a
// folder is left for the dialog to complete.
void enter_name(QWidget *dialog, const std::string &name)
{
    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path_to_qt(name));
}

// Picks an entry as a user would. setCurrentIndex() alone never emits the two activated signals,
// which Qt keeps for choices made by the user, so they are emitted by hand. They come even when
// the index was the current one already. The text is read after the index has changed, so both
// signals speak of the same entry.
void choose(QComboBox *list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
    emit list->textActivated(list->currentText());
}

// The fixture for the tests of this file: a running machine whose message boxes are answered by
// answer_box(), and one widget that owns the dialogs. Dialogs that block go through in_modal(),
// the others through opened(). The test bodies run inside on_machine(), and what belongs to the
// machine is read or changed through window_request_run().
class dialogs : public running_machine
{
protected:
    void prepare() override
    {
        // The box function is assigned after this call, so nothing that the call assigns can take
        // its place, and before the machine starts, so that it is there from the first box on.
        dialogs_install();
        frontend.show_message_box = answer_box;
        start_machine({"+truedrive"});
    }

    // Qt ignores click() on a disabled button, so a click that has no effect may mean that the
    // control was disabled. settle() lets the consequences arrive before the caller looks at
    // settings or boxes.
    static void click(QWidget *dialog, const QString &text)
    {
        labelled(dialog, text)->click();
        settle();
    }

    // For dialogs whose function returns while they are still open. The dialog is taken to be the
    // last one among the owner's children, so a test that opens several in turn gets the newest.
    // The function must have left at least one dialog, as back() has no answer for an empty list.
    QDialog *opened(void (*open)(QWidget *))
    {
        open(&owner);
        settle();
        return owner.findChildren<QDialog *>().back();
    }

    // The steps are taken in the modal dialog that `open` runs. Returns whether they closed it.
    static bool in_modal(const std::function<void()> &open, const std::function<void(QWidget *)> &steps)
    {
        bool closed = false;
        // open() blocks until the dialog ends, so the steps are queued beforehand and run from the
        // dialog's own event loop. The references to local variables hold because open() returns
        // only after this has run.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            steps(dialog);
            // Noted before the close below, which would hide the dialog in any case. A step that
            // closes the dialog itself therefore counts as closed too.
            closed = !dialog->isVisible();
            // Without this, a dialog that the steps left open would keep open() waiting for ever.
            // A failed ASSERT in the steps leaves only their own function, so this line is reached
            // then as well.
            dialog->close();
        });
        open();
        return closed;
    }

    // Writes a program that stores the marker at marker_address and then jumps to itself, so the
    // value stays there to be found. The marker is the operand of an immediate LDA and has to fit
    // in a byte, 0 to 255.
    std::string write_program(const std::string &name, int marker)
    {
        return folder.write(name, assemble_prg("lda #" + std::to_string(marker) + "\nsta " +
                                               std::to_string(marker_address) + "\nhere jmp here"));
    }

    // Makes a disk image with two programs, whose markers 71 and 72 tell which one was started.
    // The programs also stay in the folder as plain files; the test of the Apply button uses "one"
    // as a file that is no disk image.
    std::string write_disk()
    {
        write_program("one", 71);
        write_program("two", 72);
        EXPECT_EQ(run_program(folder, {"cc1541", "-n", "games", "-w", "one", "-w", "two", "games.d64"}).status, 0);
        return folder.path("games.d64");
    }

    // Asks again and again, since a start takes the machine a while. The memory is read through
    // window_request_run() and not directly, because the machine runs on another thread.
    static bool program_runs(int marker)
    {
        return eventually([marker] { return window_request_run([] { return c64_ram[marker_address]; }) == marker; });
    }

    // Plays the two events of a drop on the owner, which must have been prepared with
    // drag_drop_accept(). The result says only whether the drag was accepted; whether the files
    // could be used shows in the boxes or in the machine.
    bool drop(const std::vector<std::string> &paths)
    {
        QList<QUrl> urls;
        for (const std::string &path : paths)
            urls.append(QUrl::fromLocalFile(path_to_qt(path)));
        QMimeData data;
        data.setUrls(urls);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // Shift asks for a move, and the source offers one. The check of dropAction() below
        // demands that the drop is still reported as a copy, since a source that is told of a move
        // may delete its file.
        QDragEnterEvent enter{{}, actions, &data, Qt::LeftButton, Qt::ShiftModifier};
        QDropEvent release{{}, actions, &data, Qt::LeftButton, Qt::ShiftModifier};
        QApplication::sendEvent(&owner, &enter);
        // Qt sends no drop to a widget that refused the drag, so none is sent here either.
        if (!enter.isAccepted())
            return false;
        QApplication::sendEvent(&owner, &release);
        EXPECT_EQ(release.dropAction(), Qt::CopyAction);
        return true;
    }

    // The parent of the dialogs, among whose children opened() looks for them, and the target of
    // the drop events.
    QWidget owner;
};

TEST_F(dialogs, the_file_dialog_previews_a_disk_and_autostarts_the_chosen_program)
{
    on_machine([&] {
        write_disk();
        EXPECT_TRUE(in_modal([&] { dlg_fileio_dialog(&owner, file_dialog_mode::open); },
                             [](QWidget *dialog) {
                                 auto *contents = dialog->findChild<QListWidget *>();
                                 enter_name(dialog, "games.d64");
                                 // The preview is filled some time after the name is entered. For
                                 // this disk it has four rows: the two programs and two more, with
                                 // "two" in the row of index 2.
                                 ASSERT_TRUE(eventually([contents] { return contents->count() == 4; }));
                                 const QByteArray two_in_screen_codes{"\"\x14\x17\x0f\""};
                                 EXPECT_TRUE(
                                     contents->item(2)->data(Qt::UserRole).toByteArray().contains(two_in_screen_codes));
                                 // Selecting the row is what makes Autostart take the second
                                 // program. With the first one, the marker would be 71 and the
                                 // check at the end would fail.
                                 contents->setCurrentRow(2);
                                 click(dialog, "Autostart");
                             }));
        EXPECT_TRUE(program_runs(72));
    });
}

TEST_F(dialogs, the_file_dialog_stays_open_until_its_action_succeeds)
{
    // The action {open_disk, 1} stands for unit 9: the number counts from unit 8, as the index
    // into current_images does. Apply is pressed twice in one dialog, first on a file that is
    // refused and then on a real image, and only the second press may close it.
    on_machine([&] {
        const std::string disk = write_disk();
        const auto steps = [](QWidget *dialog) {
            EXPECT_FALSE(labelled(dialog, "Autostart")->isEnabled());
            enter_name(dialog, "one");
            click(dialog, "Apply");
            // The list must hold this one text and no other, so the first press has to show
            // exactly one box.
            EXPECT_THAT(box_texts, ElementsAre(HasSubstr("one' to unit 9. It is no disk image of a known kind.")));
            EXPECT_TRUE(dialog->isVisible());
            enter_name(dialog, "games.d64");
            click(dialog, "Apply");
        };
        EXPECT_TRUE(in_modal(
            [&] {
                dlg_fileio_dialog(&owner, file_dialog_mode::open, file_action{open_disk, 1});
            },
            steps));
        EXPECT_EQ(ui_status().current_images[1], disk);
    });
}

TEST_F(dialogs, load_actions_set_their_setting_and_report_a_file_that_is_refused)
{
    on_machine([&] {
        // Runs the action through window_request_run(), without a dialog, and hands back its
        // result: 0 when the file was taken, negative when it was refused.
        const auto load = [](const std::string &path, file_action action) {
            return window_request_run([&] { return dlg_fileio_load_action(path, action); });
        };
        const std::string rom = folder.write("rom", test_pattern(0x4000));
        const std::string palette = folder.write("mine.opl", test_source("../data/C64/default.opl"));
        const std::string keymap = folder.write("mine.okm", test_source("../data/C64/os2.okm"));
        // Each action is paired with the setting that must hold the file's full path afterwards.
        // The number in {open_rom, 3} selects which ROM is meant, here the one kept in
        // DosName1541ii.
        const std::tuple<file_action, std::string, const char *> cases[] = {
            {{open_rom, 3}, rom, "DosName1541ii"},
            {{open_palette}, palette, "ViciiPaletteFile"},
            {{open_keymap}, keymap, "KeymapFile"},
        };
        for (const auto &[action, path, setting] : cases) {
            EXPECT_EQ(load(path, action), 0) << setting;
            EXPECT_EQ(ui_setting_string(setting), path);
        }
        for (const int type :
             {open_disk, open_tape, open_fliplist, open_snapshot, open_keymap, open_rom, open_cartridge})
            EXPECT_LT(load(folder.path("missing"), {type}), 0) << type;
    });
}

// Once on standard error and once in a box: which file failed and why.
TEST_F(dialogs, a_file_that_fails_is_named_with_the_reason_in_one_box)
{
    on_machine([&] {
        const std::string random = folder.write("random.okm", test_pattern(3000));
        // Puts a folder in the place of the settings file, so that saving the settings fails with
        // "Is a directory".
        std::filesystem::remove(folder.path("orba2.cfg"));
        std::filesystem::create_directory(folder.path("orba2.cfg"));
        std::filesystem::create_directory(folder.path("stick"));
        // The packed image gets a folder of its own, which can vanish while the image is attached
        // without taking the other files along.
        const std::string packed = folder.path("stick/games.d64.gz");
        ASSERT_EQ(run_program(folder, {"sh", "-c", "gzip -c " + write_disk() + " >" + packed}).status, 0);
        // The name is captured by value: the returned function runs later in the loop, when the
        // string made from the argument is gone.
        const auto set_keymap = [](const std::string &name) {
            return
                [name] { window_request_run([&] { return resources_set_string("KeymapFile", name) < 0 ? -1 : 0; }); };
        };
        // Writes a sector, so that there is a change to bring back into the packed file, and then
        // removes the folder before detaching. The detach has to write the change back and cannot.
        // Without the sector written there would be no change to lose.
        const auto change_and_lose_the_folder = [&] {
            window_request_run([&] {
                disk_sector data{};
                return attach_disk_image(8, packed) < 0
                           ? -1
                           : disk_image_write_sector(*attach_get_vdrive(8)->image, data, 1, 0);
            });
            std::filesystem::remove_all(folder.path("stick"));
            window_request_run([] {
                attach_detach_disk_image(8);
                return 0;
            });
        };
        // The packed image has to stay last and at index 3: the code after the loop reads the box
        // that the last case left and uses the length of that case's text.
        const std::tuple<const char *, std::function<void()>, std::string> cases[] = {
            {"keymap", set_keymap("missing.okm"),
             "kbd: Error loading keymapfile `missing.okm'. Not found in the system folders."},
            {"keymap", set_keymap(random), "kbd: Error loading keymapfile `" + random + "'. It maps no key."},
            {"settings",
             [] {
                 menu_save_settings();
                 settle();
             },
             "Cannot save default settings.\n`" + folder.path("orba2.cfg") + "': Is a directory."},
            {"packed image", change_and_lose_the_folder,
             "Cannot write the changes back to disk image `" + packed +
                 "': No such file or directory; its new content is "
                 "in `"},
        };
        for (const auto &[what, steps, text] : cases) {
            box_texts.clear();
            const std::string said = standard_error_of(folder, steps);
            EXPECT_THAT(said, testing::StartsWith(text)) << what;
            // The search starts at position 1, past the match at position 0 that the line above
            // demands, so a hit means that the message was written a second time.
            EXPECT_EQ(said.find(text, 1), std::string::npos) << what << ": said twice";
            EXPECT_THAT(box_texts, ElementsAre(testing::StartsWith(text))) << what;
        }
        // The expected text ends just before the name of the file that holds the rescued content.
        // What follows, up to the closing quote, is that name.
        const std::string kept = box_texts.back().substr(std::get<2>(cases[3]).size());
        const std::string kept_name = kept.substr(0, kept.find('\''));
        // The rescued file is the unpacked image with its full content: 683 sectors of 256 bytes
        // are 174848 bytes.
        EXPECT_EQ(std::filesystem::file_size(kept_name), 174848U);
        std::filesystem::remove(kept_name);
    });
}

// Each action of the file dialog on a file that is missing, a folder or of no use names it with the reason in one box,
// and on standard error once.
TEST_F(dialogs, a_file_that_a_load_action_cannot_use_is_named_with_the_reason_in_one_box)
{
    on_machine([&] {
        // A palette file is read only while the external palette is on.
        ASSERT_EQ(window_request_run([] { return resources_set_int("ViciiExternalPalette", 1); }), 0);
        // Four bytes of text, which is where the "4 bytes, not 4096" expected for the character
        // ROM comes from.
        const std::string junk = folder.write("junk", "junk");
        std::filesystem::create_directory(folder.path("a_folder"));
        struct load_case {
            file_action action;
            const char *failure; // with %s for the name
            const char *damaged_reason;
        };
        // Each failure text is a format whose %s takes the file's name. A null reason marks an
        // action that accepts any text, so the junk file is left out for it and only the missing
        // file and the folder are tried.
        const load_case actions[] = {
            {{open_disk, 2}, "Cannot attach disk image `%s' to unit 10. ", "It is no disk image of a known kind."},
            {{open_tape}, "Cannot attach tape image `%s'. ", "It is no tape image of a known kind."},
            {{open_and_attach_fliplist, 1},
             "Cannot load the flip list `%s'. ",
             "It is no flip list: its first line is"},
            {{open_snapshot}, "Cannot load snapshot `%s'. ", "It is no snapshot."},
            {{open_cartridge}, "Cannot attach cartridge image `%s'. ", "It is no CRT file."},
            {{open_palette},
             "The following action couldn't be performed:\nLoad Color Palette as new color palette\n`%s': ",
             "line 1: number expected."},
            {{open_rom, 1},
             "The following action couldn't be performed:\nLoad ROM Image as Character ROM\n`ChargenName' takes the "
             "name "
             "of a ROM image that can be read, not \"%s\".\n",
             "short file, it is 4 bytes, not 4096."},
            // Any text passes for these.
            {{open_rom_set},
             "The following action couldn't be performed:\nLoad ROM Set as Orba/2 rom set\n`%s': ",
             nullptr},
            {{open_configuration},
             "The following action couldn't be performed:\nLoad Configuration File as new configuration\n`%s': ",
             nullptr},
        };
        for (const load_case &each : actions) {
            const std::pair<std::string, std::string> files[] = {
                {folder.path("missing"), "No such file or directory."},
                {folder.path("a_folder"), "Is a directory."},
                {junk, each.damaged_reason ? each.damaged_reason : ""},
            };
            for (const auto &[file, reason] : files) {
                if (!each.damaged_reason && file == junk)
                    continue;
                SCOPED_TRACE(heap_format_string(each.failure, file.c_str()));
                box_texts.clear();
                // The action and its settle() both run inside the capture, so a message that comes
                // late is still counted.
                const std::string said = standard_error_of(folder, [&] {
                    EXPECT_LT(window_request_run([&] { return dlg_fileio_load_action(file, each.action); }), 0);
                    settle();
                });
                ASSERT_EQ(box_texts.size(), 1U) << said;
                EXPECT_THAT(box_texts[0], testing::StartsWith(heap_format_string(each.failure, file.c_str())));
                EXPECT_THAT(box_texts[0], HasSubstr(reason));
                // Equal and not merely contained: standard error must hold the text of the box
                // once, a line end, and nothing else.
                EXPECT_EQ(said, box_texts[0] + '\n');
            }
        }
    });
}

// The reason why a packed file cannot be used says what failed too: no second box says it again.
TEST_F(dialogs, a_damaged_packed_file_is_refused_in_one_box)
{
    on_machine([&] {
        // Named like a packed disk image, but its gzip data is incomplete, so it fails in the
        // unpacking, before any question of the kind of image.
        const std::string damaged =
            folder.write("bad.d64.gz", byte_vector{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3});
        drag_drop_accept(&owner);
        // Three ways to the same failure: the Apply button, Autostart, and a drop. The first two
        // close the dialog themselves, as a refused file leaves it open, and what in_modal()
        // returns is of no interest here.
        const std::pair<const char *, std::function<void()>> ways[] = {
            {"attach",
             [&] {
                 in_modal(
                     [&] {
                         dlg_fileio_dialog(&owner, file_dialog_mode::open, file_action{open_disk, 1});
                     },
                     [&](QWidget *dialog) {
                         enter_name(dialog, damaged);
                         click(dialog, "Apply");
                         dialog->close();
                     });
             }},
            {"autostart",
             [&] {
                 in_modal([&] { dlg_fileio_dialog(&owner, file_dialog_mode::open); },
                          [&](QWidget *dialog) {
                              enter_name(dialog, damaged);
                              click(dialog, "Autostart");
                              dialog->close();
                          });
             }},
            {"drop", [&] { drop({damaged}); }},
        };
        for (const auto &[way, steps] : ways) {
            box_texts.clear();
            steps();
            // Settles twice before counting, to give a second box that comes late the time to show
            // up and fail the check.
            settle();
            settle();
            EXPECT_THAT(box_texts,
                        ElementsAre(testing::AllOf(HasSubstr("`" + damaged + "'"), HasSubstr(". Its gzip data is"))))
                << way;
        }
    });
}

TEST_F(dialogs, no_file_is_overwritten_unasked)
{
    on_machine([&] {
        // The action is captured by value, since the returned function is called after this one
        // has ended.
        const auto saving = [this](file_action action) {
            return [this, action] { dlg_fileio_dialog(&owner, file_dialog_mode::save, action); };
        };
        // The name typed is "mine" without an extension, and the file in the way has the extension
        // that belongs to the kind. So the question has to be asked about the completed name. The
        // content is a piece of text that a file really written in that format contains.
        const struct {
            std::function<void()> open;
            const char *button, *file, *content;
        } cases[] = {
            {saving({save_configuration}), "Save", "mine.cfg", "[C64]"},
            {saving({save_snapshot}), "Save", "mine.osf", "MAINCPU"},
            {saving({save_screenshot, 0}), "Save", "mine.png", "IHDR"},
            {saving({save_screenshot, 1}), "Save", "mine.bmp", "BM"},
            {saving({save_rom_set}), "Save", "mine.ors", "KernalName"},
            {[&] { create_image_dialog(&owner); }, "Create", "mine.d64", "\xa0\xa0\xa0"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.file);
            folder.write(c.file, "precious");
            EXPECT_TRUE(in_modal(c.open, [&](QWidget *dialog) {
                enter_name(dialog, "mine");
                // Refused first: the old content must still be there and the dialog open, because
                // the same button is pressed again in it. With "~Yes" the second press writes the
                // file and closes the dialog, which in_modal() reports.
                box_answer = "~No";
                click(dialog, c.button);
                EXPECT_EQ(folder.read_text(c.file), "precious");
                box_answer = "~Yes";
                click(dialog, c.button);
            }));
            EXPECT_NE(folder.read_text(c.file).find(c.content), std::string::npos);
        }
    });
}

TEST_F(dialogs, a_new_image_has_the_chosen_type_and_name)
{
    on_machine([&] {
        EXPECT_TRUE(in_modal([&] { create_image_dialog(&owner); },
                             [](QWidget *dialog) {
                                 enter_name(dialog, "game");
                                 dialog->findChild<QLineEdit *>("disk_name")->setText("work,42");
                                 // Entry 3 is the D71 type. The name is typed without an
                                 // extension, so the file "game.d71" read below also shows that
                                 // the extension follows the chosen type.
                                 choose(dialog->findChild<QComboBox *>("image_type"), 3);
                                 click(dialog, "Create");
                             }));
        const std::string image = folder.read_text("game.d71");
        // A D71 image has 1366 sectors of 256 bytes. Its header sector is track 18, sector 0; the
        // 17 tracks before it have 21 sectors each, so it starts at 357 * 256 = 0x16500. The disk
        // name is at 0x90 in it and the id at 0xa2, which gives the two offsets below. The comma
        // in "work,42" parts name and id, and 0xa0 fills up the name.
        ASSERT_EQ(image.size(), 1366U * 256);
        EXPECT_EQ(image.substr(0x16590, 5), "WORK\xa0");
        EXPECT_EQ(image.substr(0x165a2, 2), "42");
    });
}

TEST_F(dialogs, the_first_dropped_file_starts)
{
    on_machine([&] {
        drag_drop_accept(&owner);
        // The markers differ, so 81 in memory shows that the first program ran and not the second.
        EXPECT_TRUE(drop({write_program("first.prg", 81), write_program("second.prg", 82)}));
        EXPECT_TRUE(program_runs(81));
    });
}

// Root may read every file, so this machine runs as nobody.
class dialogs_as_nobody : public dialogs
{
protected:
    // The folder is opened to everybody while the process still has the right to do so, since the
    // machine has to write in it as nobody.
    void prepare() override
    {
        std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
        const passwd *nobody = getpwnam("nobody");
        // The groups go first and the user last: after setuid() the process no longer has the
        // right to change its groups. A process that is not root skips all this and keeps its
        // user. The change cannot be undone, so it lasts for the rest of the process. If it fails,
        // ASSERT leaves this function and no machine is started.
        ASSERT_TRUE(geteuid() != 0 || (nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
                                       setuid(nobody->pw_uid) == 0));
        dialogs::prepare();
    }
};

// A drop of what cannot be started is told in one box, and once on standard error: the name and the reason.
TEST_F(dialogs_as_nobody, a_dropped_file_that_cannot_be_used_is_named_with_the_reason_in_one_box)
{
    on_machine([&] {
        drag_drop_accept(&owner);
        std::filesystem::create_directory(folder.path("a_folder"));
        const std::string locked = folder.write("locked.prg", "locked");
        // Takes away the owner's rights as well, so that reading fails for the very user who wrote
        // the file.
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        const std::pair<std::string, std::string> cases[] = {
            {folder.path("missing.prg"), "No such file or directory."},
            {folder.path("a_folder"), "Is a directory."},
            {locked, "Permission denied."},
            {folder.write("bad.d64.gz", byte_vector{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3}),
             "Its gzip data is cut short."},
        };
        for (const auto &[file, reason] : cases) {
            SCOPED_TRACE(file);
            box_texts.clear();
            const std::string said = standard_error_of(folder, [&] {
                // The drag itself is accepted even for a file that is missing or locked; the
                // refusal comes only after the drop, as a box.
                EXPECT_TRUE(drop({file}));
                settle();
                settle();
            });
            ASSERT_EQ(box_texts.size(), 1U) << said;
            EXPECT_THAT(box_texts[0], HasSubstr("`" + file + "'. " + reason));
            EXPECT_EQ(said, box_texts[0] + '\n');
        }
    });
}

// A settings file loaded from the file dialog or the menu is told as at start-up, in one box and once on standard
// error: a line whose value was kept names the reason and leaves the file used, so the dialog closes; a line that was
// refused, or a file that cannot be read, is named with the reason under the failure, and the dialog stays open.
TEST_F(dialogs_as_nobody, a_settings_file_is_told_with_the_reason_of_each_bad_line)
{
    on_machine([&] {
        // Kept to put the palette back before each round, as a file with bad lines can still
        // change the setting.
        const std::string first_palette = ui_setting_string("VICIIPaletteFile");
        const std::string gone = folder.path("gone.opl");
        const std::string palette = "VICIIExternalPalette=1\nVICIIPaletteFile=\"" + gone + "\"\n";
        const std::string kept =
            "%s: Invalid resource specification at line 3.\n`" + gone + "': No such file or directory.\n";
        // The expected texts are formats in which %s takes the file's name. The text for the
        // unreadable file is the one that starts with a backquote, and the loop below tells that
        // case by it.
        const struct {
            const char *what;
            std::string content;
            std::string told; // with %s for the file's name
            bool used;
        } files[] = {
            {"only kept lines", "[C64]\n" + palette + "Speed=50\n",
             kept + "The values of these lines were kept all the same, and the rest of the file was used.", true},
            {"a refused line", "[C64]\n" + palette + "RefreshRate=0x2\nSpeed=50\n",
             kept + "%s: Invalid resource specification at line 4.\n`RefreshRate' takes a decimal number, 0 "
                    "(automatic) or more, not \"0x2\".",
             false},
            {"a file that cannot be read", "[C64]\nSpeed=50\n", "`%s': Permission denied.", false},
        };
        const std::string name = folder.path("orba2.cfg");
        // The dialog names the file by its full path, the menu by its bare name. The menu has no
        // dialog that could close, so its function returns an empty value.
        const struct {
            const char *how;
            std::string failure;
            std::string shown_name;
            std::function<std::optional<bool>()> load; // whether the dialog closed
        } ways[] = {
            {"from the dialog", file_action_failure_text(file_dialog_mode::open, {open_configuration}) + '\n', name,
             [&]() -> std::optional<bool> {
                 return in_modal(
                     [&] { dlg_fileio_dialog(&owner, file_dialog_mode::open, file_action{open_configuration}); },
                     [&](QWidget *dialog) {
                         enter_name(dialog, name);
                         click(dialog, "Apply");
                     });
             }},
            {"from the menu", "Cannot load default settings.\n", "orba2.cfg",
             []() -> std::optional<bool> {
                 menu_load_settings();
                 settle();
                 return std::nullopt;
             }},
        };
        for (const auto &way : ways) {
            for (const auto &file : files) {
                SCOPED_TRACE(std::string(way.how) + ", " + file.what);
                // The file of the round before may have no permissions left and could not be
                // opened for writing. Removing it needs rights on the folder only, and the new
                // file starts with ordinary permissions.
                std::filesystem::remove_all(name);
                folder.write("orba2.cfg", file.content);
                if (!file.used && file.told.starts_with('`'))
                    std::filesystem::permissions(name, std::filesystem::perms::none);
                // Puts back what the last round may have changed. The results are joined with |
                // and not ||, so that all three calls are made and a failure of one still shows.
                // With Speed at 100 again, a later 50 can only come from the file.
                ASSERT_EQ(window_request_run([&] {
                              return resources_set_int("VICIIExternalPalette", 0) |
                                     resources_set_string("VICIIPaletteFile", first_palette) |
                                     resources_set_int("Speed", 100);
                          }),
                          0);
                box_texts.clear();
                std::optional<bool> closed;
                std::string said = standard_error_of(folder, [&] { closed = way.load(); });
                // What the platform's window layer says on its own.
                for (size_t noise; (noise = said.find("This plugin does not")) != std::string::npos;)
                    said.erase(noise, said.find('\n', noise) + 1 - noise);
                // A file that was used is told by its bad lines alone; one that was not has the
                // failure of the chosen way in front. The name is passed twice because the text
                // for a refused line has two places for it; the others use only the first.
                const std::string told =
                    (file.used ? "" : way.failure) +
                    heap_format_string(file.told.c_str(), way.shown_name.c_str(), way.shown_name.c_str());
                EXPECT_THAT(box_texts, ElementsAre(told));
                EXPECT_EQ(said, told + '\n');
                // For the menu, closed is empty and value_or() makes the comparison true, so only
                // the dialog is really checked: it closes exactly when the file was used.
                EXPECT_EQ(closed.value_or(file.used), file.used);
                // Speed=50 stands after the bad lines and takes effect even when one of them was
                // refused. Only the file that cannot be read leaves the 100 from before.
                EXPECT_EQ(ui_setting_int("Speed"), file.told.starts_with('`') ? 100 : 50);
            }
        }
    });
}

// A folder typed into the drive dialog that the unit cannot use is told in one box, and once on standard error: the
// name and the reason. One that it can use is taken, and nothing is said.
TEST_F(dialogs_as_nobody, a_folder_that_the_drive_dialog_cannot_use_is_named_with_the_reason_in_one_box)
{
    on_machine([&] {
        folder.write("plain", "plain file");
        std::filesystem::create_directory(folder.path("locked"));
        std::filesystem::permissions(folder.path("locked"), std::filesystem::perms::none);
        std::filesystem::create_directory(folder.path("good"));
        const std::string before = ui_setting_string("FSDevice8Dir");
        // What is typed in a dialog opened anew; Return ends the typing, and closes the dialog.
        const auto typed = [&](const std::string &name) {
            auto *field = opened(drive_dialog_open)->findChild<QLineEdit *>("folder");
            field->clear();
            return standard_error_of(folder, [&] {
                QTest::keyClicks(field, path_to_qt(name));
                QTest::keyClick(field, Qt::Key_Return);
                settle();
                settle();
            });
        };
        const std::pair<std::string, std::string> cases[] = {
            {"missing", "No such file or directory."},
            {"plain", "Not a directory."},
            {"locked", "Permission denied."},
        };
        for (const auto &[name, reason] : cases) {
            SCOPED_TRACE(name);
            box_texts.clear();
            const std::string said = typed(name);
            ASSERT_EQ(box_texts.size(), 1U) << said;
            // The name is typed without a path, but the box must give it in full, and so must the
            // setting for the folder that is accepted at the end.
            EXPECT_THAT(box_texts[0], HasSubstr("`" + folder.path(name) + "' for unit 8: " + reason));
            EXPECT_EQ(said, box_texts[0] + '\n');
            // A refused folder must leave the setting as it was, also when the dialog has closed.
            EXPECT_EQ(ui_setting_string("FSDevice8Dir"), before);
        }
        box_texts.clear();
        EXPECT_EQ(typed("good"), "");
        EXPECT_THAT(box_texts, testing::IsEmpty());
        EXPECT_EQ(ui_setting_string("FSDevice8Dir"), folder.path("good"));
        // Without any rights even the owner cannot list a folder, which whoever removes the test's
        // folder with its content has to do.
        std::filesystem::permissions(folder.path("locked"), std::filesystem::perms::owner_all);
    });
}

TEST_F(dialogs, the_drive_dialog_works_on_the_chosen_unit)
{
    on_machine([&] {
        const std::string disk = write_disk();
        // Enters the image in the list of images as one for unit 8. Further down it is chosen as
        // entry 0 for unit 10, so the list is shared by the units.
        ui_display_drive_current_image(0, disk);
        QDialog *dialog = opened(drive_dialog_open);
        // Opening the dialog a second time must give the same dialog and not a second one.
        EXPECT_EQ(opened(drive_dialog_open), dialog);
        click(dialog, "True Drive Emulation");
        click(dialog, "Skip Cycles");
        click(dialog, "$4000-$5FFF");
        EXPECT_EQ(ui_setting_int("Drive8IdleMethod"), 1);
        EXPECT_EQ(ui_setting_int("Drive8RAM4000"), 1);
        EXPECT_FALSE(labelled(dialog, "Allow filesystem access")->isEnabled());

        // The options clicked above belong to unit 8. On unit 10 Skip Cycles has to be neither
        // checked nor enabled, and the list of drive types is empty.
        click(dialog, "10");
        EXPECT_FALSE(labelled(dialog, "Skip Cycles")->isChecked() || labelled(dialog, "Skip Cycles")->isEnabled());
        EXPECT_EQ(dialog->findChild<QComboBox *>("types")->count(), 0);
        auto *images = dialog->findChild<QComboBox *>("images");
        choose(images, 0);
        EXPECT_EQ(ui_status().current_images[2], disk);
        // The last entry of the list stands for no image: choosing it detaches the disk, and the
        // unit's current image becomes an empty string.
        choose(images, images->count() - 1);
        settle();
        EXPECT_EQ(ui_status().current_images[2], "");
    });
}

TEST_F(dialogs, the_datasette_and_colour_dialogs_scale_their_settings)
{
    on_machine([&] {
        // The field shows the delay in hundreds, so 2050 appears as 20. Opening the dialog must
        // not write the rounded 2000 back. One step up makes it 21, and the setting becomes 2100.
        ui_request_int("DatasetteZeroGapDelay", 2050);
        settle();
        QDialog *dialog = opened(datasette_dialog_open);
        auto *delay = dialog->findChild<QSpinBox *>();
        EXPECT_EQ(delay->value(), 20);
        EXPECT_EQ(ui_setting_int("DatasetteZeroGapDelay"), 2050);
        delay->stepUp();

        // opened() settles, so the step made above has reached the setting by the time of the next
        // check.
        dialog = opened(color_dialog_open);
        EXPECT_EQ(ui_setting_int("DatasetteZeroGapDelay"), 2100);
        auto *shade = dialog->findChild<QSlider *>("PALScanLineShade");
        // One step of the slider is 5 in the setting: 40 gives 200. The default 667 puts the
        // slider at 133, and moving it there must not write 133 * 5 = 665 over the default.
        shade->setValue(40);
        settle();
        EXPECT_EQ(ui_setting_int("PALScanLineShade"), 200);
        click(dialog, "Defaults");
        EXPECT_EQ(ui_setting_int("PALScanLineShade"), 667);
        EXPECT_EQ(shade->value(), 133);
    });
}

TEST_F(dialogs, a_key_set_in_use_takes_the_pressed_key)
{
    on_machine([&] {
        QDialog *dialog = opened(joystick_dialog_open);
        // Both choices are made for port 1. After Swap they have to be on port 2, with 0 left on
        // port 1.
        click(dialog, "Port#1 KeySet#2");
        click(dialog, "Port#1 NumPad");
        click(dialog, "Swap");
        EXPECT_EQ(ui_setting_int("JoyDevice1"), 0);
        EXPECT_EQ(ui_setting_int("JoyDevice2"), 20);

        click(dialog, "Keyset");
        // A QPointer turns null when the dialog is deleted, which is how the end of the test sees
        // that the key set dialog goes together with its parent.
        const QPointer keys = dialog->findChild<QDialog *>();
        EXPECT_FALSE(labelled(keys, "Set#1")->isEnabled());
        auto *field = labelled<QLineEdit>(keys, "NW");
        // X11 counts key codes from 8 above those of the Linux kernel, so 38 is stored as 30. The
        // field shows it with three digits, "030".
        constexpr int x11_code_of_a = 38;
        QKeyEvent press{QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, x11_code_of_a, 0, 0};
        QApplication::sendEvent(field, &press);
        settle();
        EXPECT_EQ(ui_setting_int("KeySet2NorthWest"), 30);
        EXPECT_EQ(field->text(), "030");

        dialog->close();
        // Waited for, since Qt may put off deleting a closed dialog until its event loop runs
        // again.
        EXPECT_TRUE(eventually([keys] { return keys.isNull(); }));
    });
}

TEST_F(dialogs, every_dialog_fits_a_small_screen)
{
    on_machine([&] {
        // A netbook's, less the borders and the title bar that a window manager puts around a window.
        const QRect room{0, 0, 1024 - 2, 600 - 21};
        const auto fits = [&](QWidget *dialog) {
            EXPECT_TRUE(room.contains(QRect{{}, dialog->size()}))
                << qPrintable(dialog->windowTitle()) << " is " << dialog->width() << "x" << dialog->height();
        };

        // Modal dialogs are collected as functions, as each blocks until it is closed: in_modal()
        // opens it, lets fits() measure it and closes it again.
        std::vector<std::function<void()>> modal{
            [this] { (void)dlg_fileio_simple_dialog(&owner, file_dialog_mode::open); },
            [this] { create_image_dialog(&owner); },
        };
        for (const file_dialog_mode mode : {file_dialog_mode::open, file_dialog_mode::save}) {
            modal.emplace_back([this, mode] { dlg_fileio_dialog(&owner, mode); });
            // Each action brings its own kinds and filters, whose names are long.
            for (int type = 0; type < int(file_action_types(mode).size()); type++)
                modal.emplace_back([this, mode, type] { dlg_fileio_dialog(&owner, mode, file_action{type, 0}); });
        }
        for (const std::function<void()> &open : modal)
            (void)in_modal(open, fits);

        for (void (*open)(QWidget *) :
             {drive_dialog_open, datasette_dialog_open, color_dialog_open, joystick_dialog_open,
              joystick_calibration_dialog_open, joystick_keyset_dialog_open}) {
            // These do not block, so each is measured directly and closed before the next one is
            // opened.
            QDialog *dialog = opened(open);
            fits(dialog);
            dialog->close();
        }
    });
}

TEST_F(dialogs, calibration_locks_the_thresholds_of_the_joystick_in_use)
{
    on_machine([&] {
        // The request is carried out on the machine's side, so it has to settle before the dialog
        // opens and reads which joystick is in use.
        ui_request_int("JoyDevice1", 2);
        settle();
        QDialog *dialog = opened(joystick_calibration_dialog_open);
        auto *left = labelled<QSpinBox>(dialog, "Left");
        left->setValue(123);
        // The settle() inside click() also lets the 123 entered just before reach the setting.
        // From Start to Stop the field must be locked, since the calibration works on these
        // thresholds.
        click(dialog, "Start");
        EXPECT_EQ(ui_setting_int("JoyBleft"), 123);
        EXPECT_FALSE(left->isEnabled());
        click(dialog, "Stop");
        EXPECT_TRUE(left->isEnabled());
    });
}

} // namespace

// A settings file that was not used for a bad line is the user's all the same: it stays in the backup however often
// the settings are saved, from the menu or under its own name.
class set_aside_settings : public dialogs
{
protected:
    // The third line is no setting, so the file is not used at start-up. The section for the other
    // machine must survive each save, and the 50 must not: the saved file has the speed in use,
    // 100.
    static constexpr const char *users_file = "[C64]\nSpeed=50\nnonsense\n[VIC20]\nSpeed=20\n";

    void prepare() override
    {
        // Does not build on dialogs::prepare(): the settings file must be there and the start-up
        // hook set before the machine starts, since it reads the file then and reports the bad
        // line.
        folder.write("orba2.cfg", users_file);
        dialogs_install();
        frontend.show_message_box = answer_box;
        // The hook returns nothing while answer_box() returns a button, so a small function drops
        // the answer. The start-up error thus lands in box_texts, where the test looks for it
        // first.
        frontend.show_startup_error = [](const message_box &box) { answer_box(box); };
        start_machine({});
    }
};

TEST_F(set_aside_settings, stay_in_the_backup_when_the_settings_are_saved_again)
{
    on_machine([&] {
        const std::pair<const char *, std::function<void()>> saves[] = {
            {"from the menu", [] { menu_save_settings(); }},
            {"from the menu again", [] { menu_save_settings(); }},
            {"under its name",
             [&] {
                 window_request_run(
                     [&] { return dlg_fileio_save_action(folder.path("orba2.cfg"), {save_configuration}); });
             }},
        };
        ASSERT_THAT(box_texts, ElementsAre(HasSubstr("The file was not used")));
        for (const auto &[how, save] : saves) {
            SCOPED_TRACE(how);
            save();
            settle();
            EXPECT_THAT(folder.read_text("orba2.cfg"), testing::StartsWith("[C64]\n"));
            EXPECT_THAT(folder.read_text("orba2.cfg"), HasSubstr("Speed=100\n"));
            EXPECT_THAT(folder.read_text("orba2.cfg"), testing::EndsWith("[VIC20]\nSpeed=20\n"));
            // After the second and third save, the file just replaced is one that the program
            // wrote itself. It must not push the user's file out of the backup, so the backup is
            // compared in full each time.
            EXPECT_EQ(folder.read_text("orba2.cfg~"), users_file);
        }
    });
}
