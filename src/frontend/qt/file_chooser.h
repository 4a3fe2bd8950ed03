// Qt's own file dialog, with room for more controls and an action that decides whether it closes.
#pragma once

#include "arch/os2/file_actions.h"

#include <QFileDialog>

class QGridLayout;

class file_chooser : public QFileDialog
{
public:
    // Starts in the place, or in the current directory when that is none. An accepted file's folder becomes the place.
    file_chooser(QWidget *owner, file_dialog_mode mode, QString &place);

    void accept() override;

protected:
    // Returns whether the dialog is done.
    virtual bool use_file(const std::string &path) = 0;

    std::string chosen_path() const;
    void finish(const std::string &path);

    // Below the file's name.
    void add_row(const char *label, QWidget *field, QWidget *beside = nullptr);
    QGridLayout &grid() const;

private:
    QString &place_;
};

// Asks when the file exists.
bool may_overwrite(const std::string &path);
