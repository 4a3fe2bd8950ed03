// Printer 0 on its own, with small ROMs of our making and an output device that keeps the rows it is sent.
#pragma once

#include "support/files.h"

class printer_bench
{
public:
    explicit printer_bench(const std::string &driver, unsigned secondary = 0);

    void print(std::string_view bytes) const;

    // Rows lose their trailing blanks.
    const std::vector<std::string> &rows() const;

    const test_folder folder;
};
