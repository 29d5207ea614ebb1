// plexa: the command-line front end of the engine.

#include "Commands.h"
#include "PlexaBuildInfo.gen.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPerfController.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>

namespace {

void printHelp()
{
    std::printf("Usage: plexa [option]\n"
                "       plexa COMMAND [options]\n"
                "\n"
                "Plexa is an engine for animated motion-graphics compositions.\n"
                "Without an option, reports what the engine holds.\n"
                "\n"
                "Options:\n"
                "  --list-types  start the engine without its interface and list the\n"
                "                registered object types, then exit\n"
                "  --version     print the version and exit\n"
                "  --help        print this help and exit\n"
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

void printType(const std::string& order, const QVFactory& factory, const char* factoryName)
{
    const std::string key = "\"" + factory.unlocalizedDescription().toUTF8() + "\"";
    std::printf("%-5s %s  %s  %-24s  %-6s  %-32s  %s\n", order.c_str(), factory.getClassID().getUTF8String().c_str(),
                factory.getParentID().getUTF8String().c_str(), QVFactoryKindName(factory),
                factory.isHidden() ? "hidden" : "shown", key.c_str(), factoryName);
}

// Starts the engine without its interface and lists every registered type:
// the built-in factories in registration order, then the others (the channel
// library's own, plug-ins') by identifier, numbered "-".
int listTypes()
{
    QVApplication application(nullptr);
    application.noUI = true;
    // The program decides where the performance-monitoring switch comes from:
    // the "PERFORMANCE_MONITORING" user default.
    QVPerfControllerUseUserDefaultsSwitch(nullptr);
    theApp = &application;
    try {
        application.initialize();
    } catch (const std::exception& error) {
        theApp = nullptr;
        std::fprintf(stderr, "plexa: the engine did not start: %s\n", error.what());
        return 1;
    }

    std::printf("%-5s %-36s  %-36s  %-24s  %-6s  %-32s  %s\n", "order", "identifier", "parent", "kind", "hidden",
                "description key", "factory");
    std::set<const QVFactory*> listed;
    for (const QVFactoryRow& row : QVBuiltInFactoryRows()) {
        const QVFactory* factory = application.factories->findFactory(row.classID);
        if (!factory) {
            std::printf("%-5d %s  (not registered)  %s\n", row.order, row.classID.getUTF8String().c_str(),
                        row.factoryName);
            continue;
        }
        printType(std::to_string(row.order), *factory, row.factoryName);
        listed.insert(factory);
    }
    for (const QVFactory* factory : application.factories->getFactories()) {
        if (!listed.count(factory))
            printType("-", *factory, "");
    }
    theApp = nullptr;
    return 0;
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
    if (argc > 1 && argv[1][0] != '-') {
        if (std::strcmp(argv[1], "help") == 0)
            return help(argc - 2, argv + 2);
        if (const plexa::Command* command = plexa::findCommand(argv[1]))
            return command->run(argc - 2, argv + 2);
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
            return listTypes();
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
