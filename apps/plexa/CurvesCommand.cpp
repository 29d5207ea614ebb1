// plexa curves FILE OBJECT [CHANNEL...] --png OUT [--size WxH] [--range A-B] [--overwrite]:
// the curve editor's view of an object's channels, drawn offscreen by the
// window program (where the painter lives) into a PNG file.

#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plexa {

void curvesUsage()
{
    std::printf("Usage: plexa curves FILE OBJECT [CHANNEL...] --png OUT [--size WxH] [--range A-B] [--overwrite]\n"
                "\n"
                "Draws the curve editor's view of an object's channels (all its keyframable\n"
                "channels without CHANNEL; a folder stands for the channels below it), as keyed\n"
                "and, beside them, as the behaviours acting on them make them, with their\n"
                "keyframes, over the scene's duration or frames A to B, framed on the curves.\n"
                "CHANNEL is a path below the object's root of names or identifiers joined by '/'\n"
                "(\"Properties/Transform/Position/X\"). --size defaults to 800x300.\n"
                "Exit codes: 0 written, 1 usage, 2 unknown object or channel, 3 unreadable FILE,\n"
                "4 OUT exists (without --overwrite) or cannot be written.\n");
}

int curvesCommand(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            curvesUsage();
            return 0;
        }
    std::vector<std::string> arguments{"--draw-curves"};
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runWindowProgram("curves", arguments);
}

} // namespace plexa
