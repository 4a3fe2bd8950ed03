/*
 * Runs the Qt frontend when it is wanted; if that call returns, the console frontend takes over.
 */
#include "core/startup/startup.h"
#include "frontend/console/console.h"
#include "frontend/qt/qt_frontend.h"

int main(int argc, char **argv)
{
    if (qt_frontend_wanted())
        qt_frontend_run(argv[0], {argv + 1, argv + argc});
    console_frontend_install();
    return main_program({argv + 1, argv + argc});
}
