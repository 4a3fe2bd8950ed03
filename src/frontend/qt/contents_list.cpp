/*
 * Draws list lines from glyph bitmaps instead of a system font. Each item stores its screen codes
 * as raw bytes, and the delegate turns them into a small image that it paints enlarged, so another
 * character set needs only a repaint and no new items.
 */
#include "frontend/qt/contents_list.h"

#include "lib/fonts.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace
{

constexpr int zoom = 2;
constexpr int cell_size = orba2_font::cell_size * zoom;
// One font row more than the glyph, as a gap between lines.
constexpr int line_height = (orba2_font::cell_size + 1) * zoom;
constexpr int directory_columns = 30;
constexpr int codes_role = Qt::UserRole;

// A bit for each pixel, so a glyph's row is one byte.
QImage draw_line(const QByteArray &codes, const orba2_font &font, const QColor &ink)
{
    QImage image{int(codes.size()) * orba2_font::cell_size, orba2_font::cell_size, QImage::Format_Mono};
    // Clear bits are transparent, so the background of a selected line shows through.
    image.setColorTable({qRgba(0, 0, 0, 0), ink.rgba()});
    for (int row = 0; row < image.height(); row++) {
        for (qsizetype column = 0; column < codes.size(); column++)
            image.scanLine(row)[column] = font.glyphs[uint8_t(codes[column])][row];
    }
    return image;
}

} // namespace

// Reads the font through the list at each paint, and so follows set_charset.
class contents_list::line_painter : public QStyledItemDelegate
{
public:
    explicit line_painter(contents_list &list) : QStyledItemDelegate{&list}, list_{list} {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, Qt::darkGray);
        const QImage line = draw_line(index.data(codes_role).toByteArray(), *list_.font_,
                                      selected ? Qt::white : option.palette.text().color());
        painter->drawImage(QRect{option.rect.topLeft() + QPoint{zoom, zoom / 2}, line.size() * zoom}, line);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {int(index.data(codes_role).toByteArray().size()) * cell_size, line_height};
    }

private:
    const contents_list &list_;
};

contents_list::contents_list() : font_{&orba2_fonts().front()}
{
    setItemDelegate(new line_painter{*this});
    setMinimumWidth(directory_columns * cell_size + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

void contents_list::set_lines(const std::vector<byte_vector> &lines)
{
    clear();
    // An item made with the list as its parent is appended to it and owned by it. The length is
    // passed along because a code of 0 is valid and must not end the line.
    for (const byte_vector &line : lines)
        (new QListWidgetItem{this})->setData(codes_role, QByteArray{text_of(line).data(), qsizetype(line.size())});
}

// Only the address is kept, so the font must outlive its use here.
void contents_list::set_charset(const orba2_font &font)
{
    font_ = &font;
    viewport()->update();
}
