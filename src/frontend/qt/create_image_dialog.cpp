// The dialog that creates and formats a disk image.
#include "arch/os2/dialog_rules.h"
#include "core/petscii.h"
#include "core/util.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/file_chooser.h"
#include "frontend/qt/window_thread.h"
#include "media/vdrive/vdrive.h"

#include <QComboBox>
#include <QLineEdit>

namespace
{

constexpr int max_disk_name_length = 19;

QString creation_place;

// A save dialog with two more rows, for the disk's name and the image type. The work is done in
// use_file, which gets the file name that was entered.
class image_creator : public file_chooser
{
public:
    explicit image_creator(QWidget *owner) : file_chooser{owner, file_dialog_mode::save, creation_place}
    {
        setWindowTitle("Create new disk image");
        setLabelText(Accept, "Create");
        disk_name_->setObjectName("disk_name");
        disk_name_->setMaxLength(max_disk_name_length);
        types_->setObjectName("image_type");
        // Added in the table's order, because use_file takes the combo box's index as an index
        // into the same table.
        for (const new_image_type &type : new_image_types)
            types_->addItem(type.text);
        add_row("~Diskette Name (name[,ext]):", disk_name_);
        add_row("~Type:", types_);
    }

private:
    // True only when the image was created; a refused overwrite and a failed creation both give
    // false.
    bool use_file(const std::string &entered) override
    {
        const new_image_type &type = new_image_types[types_->currentIndex()];
        // The extension is settled first, so that the overwrite question is about the very file
        // that will be written.
        const std::string path = util_copy_with_extension(entered, type.extension);
        if (!may_overwrite(path))
            return false;

        const std::string name =
            petscii_convert_string(disk_name_->text().toLatin1().toStdString(), petscii_rule::from_ascii);
        // Creation goes through window_request_run instead of a direct call, and a negative result
        // is a failure. The lambda refers to locals, so the result has to be there before this
        // method goes on.
        const bool created =
            window_request_run([&] { return vdrive_internal_create_format_disk(path, name, type.type); }) >= 0;
        if (!created)
            ui_error_box(" Create Image:\n Cannot create a new disk image.");
        return created;
    }

    QLineEdit *const disk_name_ = new QLineEdit;
    QComboBox *const types_ = new QComboBox;
};

} // namespace

void create_image_dialog(QWidget *owner)
{
    // The dialog is a temporary that lives until exec returns.
    image_creator{owner}.exec();
}
