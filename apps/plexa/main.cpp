// plexa: the command-line front end of the engine.

#include "Commands.h"
#include "HeadlessSession.h"
#include "PlexaBuildInfo.gen.h"
#include "PluginsOption.h"
#include "RenderInterruption.h"

#include <kernwell/KWFileWriteStream.h>
#include <pictora/RSNBRenderQueue.h>

#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    std::printf("Usage: plexa [option]\n"
                "       plexa COMMAND [options]\n"
                "\n"
                "Plexa is an engine for animated motion-graphics compositions.\n"
                "Without an option, prints the version and the libraries built.\n"
                "\n"
                "Options:\n"
                "  --list-types  the same as plexa types\n"
                "  --version     print the version and exit\n"
                "  --help        print this help and exit\n"
                "\n"
                "Every command also takes --verbose: the engine's informational lines (such as\n"
                "what an out-of-process plug-in is confined to) go to standard error too, as\n"
                "they do, with its debug lines, when PLEXA_LOG_DEBUG is set.\n"
                "\n"
                "Commands (plexa help COMMAND or plexa COMMAND --help for more):\n");
    for (const plexa::Command* command = plexa::commands(); command->name; ++command)
        std::printf("  %-12s  %s\n", command->name, command->summary);
}

// plexa help [COMMAND]
int help(int argc, char** argv)
{
    if (argc == 0) {
        printHelp();
        return 0;
    }
    if (const plexa::Command* command = plexa::findCommand(argv[0])) {
        command->printUsage();
        return 0;
    }
    std::fprintf(stderr, "plexa: unknown command '%s'\n", argv[0]);
    return 2;
}

/// Takes `--verbose` (any command's, before a "--") out of the command's
/// arguments.
void takeVerboseOption(int& argc, char** argv)
{
    int kept = 0;
    bool literal = false;
    for (int i = 0; i < argc; ++i) {
        if (!literal && std::strcmp(argv[i], "--verbose") == 0) {
            plexa::setVerboseSessionLog(true);
            continue;
        }
        if (std::strcmp(argv[i], "--") == 0)
            literal = true;
        argv[kept++] = argv[i];
    }
    argc = kept;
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
    // A command stopped by SIGTERM or SIGINT leaves no temporary file of a
    // write behind, whether or not it handles the stop itself.
    plexa::RenderInterruption::removeTemporariesOnStop();
    // An output replaced with --overwrite replaces whatever entry has its
    // name: a symbolic link planted there goes, and the file it names, in
    // another folder, is never written.
    KWFileWriteStream::setLinkPolicy(KWFileWriteStream::LinkPolicy::replaced);
    // The render workers end before the program does, whatever the command:
    // a worker still compiling a shader in the GL driver while the driver's
    // libraries are torn down at exit crashes the process.
    struct RenderWorkersEnd {
        ~RenderWorkersEnd() { RSNBRenderQueue::shutdown(); }
    } renderWorkersEnd;
    if (argc > 1 && argv[1][0] != '-') {
        if (std::strcmp(argv[1], "help") == 0)
            return help(argc - 2, argv + 2);
        if (const plexa::Command* command = plexa::findCommand(argv[1])) {
            int commandArgc = argc - 2;
            takeVerboseOption(commandArgc, argv + 2);
            if (plexa::takesPluginsOption(command->name)) {
                if (const int code = plexa::takePluginsOptions(command->name, commandArgc, argv + 2); code >= 0)
                    return code;
            }
            return command->run(commandArgc, argv + 2);
        }
        std::fprintf(stderr, "plexa: unknown command '%s'\n", argv[1]);
        printHelp();
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("plexa %s\n", plexa::build::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--list-types") == 0)
            return plexa::typesCommand(0, nullptr);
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
