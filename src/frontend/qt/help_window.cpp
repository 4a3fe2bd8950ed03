/*
 * Shows the built-in manual with a clickable index of its headings, and a box with the program's
 * name and version. The manual is rendered from Markdown when the window is built, and its
 * headings are then collected, so choosing a row can scroll to the matching place. Both windows
 * are kept in static pointers and reused for as long as they exist.
 */
#include "frontend/qt/help_window.h"

#include "core/machine_state.h"
#include "frontend/qt/widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>

#include <span>

extern const std::span<const unsigned char> manual_text;

namespace
{

constexpr int about_icon_size = 64;

// In characters and lines.
constexpr int index_columns = 30;
constexpr int page_columns = 100;
constexpr int page_rows = 36;

// Row n of the index belongs to headings_[n]. Both are filled together in the constructor, so the
// index must not be sorted or changed on its own.
class help_window : public QSplitter
{
public:
    help_window()
    {
        setWindowTitle("Orba/2 Help");
        // The size is passed along, so the text needs no terminating zero.
        page_->setMarkdown(
            QString::fromUtf8(reinterpret_cast<const char *>(manual_text.data()), qsizetype(manual_text.size())));
        page_->document()->setDocumentMargin(fontMetrics().height());
        // A click on a link must not make the browser load another page, which would replace the
        // document that headings_ points into.
        page_->setOpenLinks(false);
        for (QTextBlock block = page_->document()->begin(); block.isValid(); block = block.next()) {
            if (const int level = block.blockFormat().headingLevel(); level > 0) {
                // Two spaces for each level below the first: a heading of level 3 is indented by
                // four.
                index_->addItem(QString(2 * (level - 1), ' ') + block.text());
                headings_.push_back(block);
            }
        }
        connect(index_, &QListWidget::currentRowChanged, [this](int row) { scroll_to(row); });
        new QShortcut{QKeySequence::Cancel, this, [this] { close(); }};

        const int column = fontMetrics().averageCharWidth();
        // With characters 8 pixels wide, the window is 1040 pixels wide, split into 240 for the
        // index and 800 for the page.
        resize((index_columns + page_columns) * column, page_rows * fontMetrics().lineSpacing());
        setSizes({index_columns * column, page_columns * column});
        // Widget 1 is the page, so extra width goes to it and the index keeps its own.
        setStretchFactor(1, 1);
    }

    void open(bool at_index)
    {
        keep_on_screen(*this);
        showNormal();
        raise();
        activateWindow();
        if (at_index) {
            index_->setFocus();
        } else {
            page_->setFocus();
            page_->verticalScrollBar()->setValue(0);
        }
    }

private:
    void scroll_to(int row)
    {
        // The row is -1 when the list has no current entry, and there is no heading to go to then.
        if (row >= 0) {
            const QRectF place = page_->document()->documentLayout()->blockBoundingRect(headings_[row]);
            page_->verticalScrollBar()->setValue(int(place.top()));
        }
    }

    // The splitter places its children in the order they are created, so the index must be
    // declared before the page. The sizes and the stretch factor count on that order.
    QListWidget *index_ = new QListWidget{this};
    QTextBrowser *page_ = new QTextBrowser{this};
    std::vector<QTextBlock> headings_;
};

} // namespace

void help_window_open(bool at_index)
{
    // If the window still exists it is shown again, with the size it had; if it was deleted, the
    // pointer is null and a new one is built.
    static QPointer<help_window> window;
    if (!window)
        window = new help_window;
    window->open(at_index);
}

void ui_about_dialog(QWidget *owner)
{
    static QPointer<QMessageBox> box;
    if (!box) {
        // The owner of the first call becomes the parent. When that is deleted the box goes with
        // it, the pointer turns null, and the next call builds a new one.
        box = new QMessageBox{owner};
        box->setWindowTitle("About Orba/2");
        box->setIconPixmap(icon_of(program_icon::application).pixmap(about_icon_size));
        box->setText(QString{"<h2>Orba/2 %1</h2><p>A cycle-exact Commodore 64 emulator.</p>"
                             "<p>Made by the Orba contributors.<br>Designed for OS/2, at home on Linux.</p>"}
                         .arg(program_version));
        box->setModal(false);
    }
    box->show();
    box->raise();
}
