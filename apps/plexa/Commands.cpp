#include "Commands.h"

#include <cstring>

namespace plexa {

namespace {

const Command kCommands[] = {
    {"gl-info", "report the OpenGL renderer, versions, limits and extensions", &glInfoCommand, &glInfoUsage},
    {"info", "report what a project file holds, without changing it", &infoCommand, &infoUsage},
    {"convert", "read a project and write it again in the current format", &convertCommand, &convertUsage},
    {"describe", "report the channels and file element of a new object of a type", &describeCommand,
     &describeUsage},
    {"import", "make a new project holding the given media files", &importCommand, &importUsage},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

const Command* commands()
{
    return kCommands;
}

const Command* findCommand(const char* name)
{
    for (const Command* command = kCommands; command->name; ++command)
        if (std::strcmp(command->name, name) == 0)
            return command;
    return nullptr;
}

} // namespace plexa
