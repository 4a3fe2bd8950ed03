/*
 * Hands the arguments after any program name to tool_main.
 */
#include "tool/interpreter.h"

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0), argv + argc);
    return tool_main(arguments);
}
