#include "core/startup/startup.h"
#include "frontend/console/console.h"

int main(int argc, char **argv)
{
    console_frontend_install();
    return main_program({argv + 1, argv + argc});
}
