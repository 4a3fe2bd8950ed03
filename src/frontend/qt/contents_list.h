// A list of lines in one of the Commodore character sets.
#pragma once

#include "core/types.h"

#include <QListWidget>

struct orba2_font;

class contents_list : public QListWidget
{
public:
    contents_list();

    // In screen codes.
    void set_lines(const std::vector<byte_vector> &lines);
    void set_charset(const orba2_font &font);

private:
    class line_painter;

    const orba2_font *font_;
};
