// plexa: the command-line front end of the engine.

#include "PlexaBuildInfo.gen.h"

#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    std::printf("Usage: plexa [option]\n"
                "\n"
                "Plexa is an engine for animated motion-graphics compositions.\n"
                "Without an option, reports what the engine holds.\n"
                "\n"
                "Options:\n"
                "  --version   print the version and exit\n"
                "  --help      print this help and exit\n");
}

void printReport()
{
    std::printf("Plexa %s\n", plexa::build::kVersion);
    std::printf("Libraries built:\n");
    for (const char* library : plexa::build::kLibraries)
        std::printf("  %s\n", library);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("plexa %s\n", plexa::build::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        std::fprintf(stderr, "plexa: unknown option '%s'\n", argv[i]);
        printHelp();
        return 2;
    }
    printReport();
    return 0;
}
