// What a test of widgets needs around them.
#pragma once

#include "frontend/qt/message_boxes.h"
#include "frontend/qt/window_thread.h"

#include <QApplication>

// An application without a display, whose window thread is the test's own.
class test_application
{
public:
    test_application()
    {
        window_thread_open();
        message_boxes_install();
    }
    ~test_application() { window_thread_close(); }

private:
    char name_[5] = "test";
    char option_[10] = "-platform";
    char platform_[10] = "offscreen";
    char *arguments_[4] = {name_, option_, platform_, nullptr};
    int count_ = 3;
    QApplication application_{count_, arguments_};
};
