// plexa types [--json]: the registered object types.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"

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
#include <vector>

namespace plexa {

namespace {

// Starts the engine without an interface and prints its registered object types as a text table or
// as one JSON object. typesCommand() parses the options, brings the engine up through
// startHeadlessEngine(), then collects rows in two passes: the built-in table first, then the
// factories that table did not cover. Printing waits until both passes are done, because the JSON
// printer has to be told which row is last. The global theApp points at the command's local
// application from engine start to the end of the command.
struct TypeRow {
    int order = -1; // -1: not among the built-in rows
    const QVFactory* factory = nullptr;
    std::string classID;
    std::string factoryName;
};

void printTextRow(const TypeRow& row)
{
    const std::string order = row.order < 0 ? "-" : std::to_string(row.order);
    // A built-in row whose class ID finds no factory still gets a line, so a gap in the
    // registration is visible. It shows only order, identifier and factory name, as the other
    // columns are read from the factory itself.
    if (!row.factory) {
        std::printf("%-5s %s  (not registered)  %s\n", order.c_str(), row.classID.c_str(), row.factoryName.c_str());
        return;
    }
    const QVFactory& factory = *row.factory;
    const std::string key = "\"" + factory.unlocalizedDescription().toUTF8() + "\"";
    std::printf("%-5s %s  %s  %-24s  %-6s  %-32s  %s\n", order.c_str(), row.classID.c_str(),
                factory.getParentID().getUTF8String().c_str(), QVFactoryKindName(factory),
                factory.isHidden() ? "hidden" : "shown", key.c_str(), row.factoryName.c_str());
}

void printJsonRow(const TypeRow& row, bool last)
{
    std::printf("    {");
    // The order key is left out for a row outside the built-in table, so a reader tests for the
    // key and never meets -1.
    if (row.order >= 0)
        std::printf("\"order\": %d, ", row.order);
    std::printf("\"identifier\": %s, \"registered\": %s", jsonText(row.classID).c_str(),
                row.factory ? "true" : "false");
    if (row.factory) {
        const QVFactory& factory = *row.factory;
        std::printf(", \"parent\": %s, \"kind\": %s, \"hidden\": %s, \"descriptionKey\": %s",
                    jsonText(factory.getParentID().getUTF8String()).c_str(),
                    jsonText(QVFactoryKindName(factory)).c_str(), factory.isHidden() ? "true" : "false",
                    jsonText(factory.unlocalizedDescription().toUTF8()).c_str());
    }
    if (!row.factoryName.empty())
        std::printf(", \"factory\": %s", jsonText(row.factoryName).c_str());
    // JSON allows no comma after the last element of an array, hence the flag from the caller.
    std::printf("}%s\n", last ? "" : ",");
}

} // namespace

// On success theApp is left pointing at the application, so the caller must keep that object alive
// and clear the pointer before it goes away. On failure the message is printed and theApp is null
// again.
bool startHeadlessEngine(QVApplication& application)
{
    application.noUI = true;
    // The program decides where the performance-monitoring switch comes from:
    // the "PERFORMANCE_MONITORING" user default.
    QVPerfControllerUseUserDefaultsSwitch(nullptr);
    theApp = &application;
    try {
        application.initialize();
    } catch (const std::exception& error) {
        theApp = nullptr;
        std::fprintf(stderr, "plexa: the engine did not start: %s\n", errorText(error).c_str());
        return false;
    }
    return true;
}

namespace {

CommandOptions typesOptions(bool& json)
{
    return CommandOptions("types", {"[--json]"},
                          "Starts the engine without its interface and lists every registered object\n"
                          "type: the built-in factories in registration order, then the others (the\n"
                          "channel library's own, plug-ins') by identifier, numbered \"-\".",
                          "plexa --list-types is the same as plexa types.")
        .flag("--json",
              "one JSON object: {\"types\": [...], \"plugins\": [bundle identifiers]}",
              json);
}

} // namespace

void typesUsage()
{
    bool json = false;
    typesOptions(json).printUsage();
}

int typesCommand(int argc, char** argv)
{
    bool json = false;
    // A status of 0 or more means parsing has settled the command and is its exit code; a negative
    // one means carry on.
    if (const int status = typesOptions(json).parse(argc, argv); status >= 0)
        return status;

    QVApplication application(nullptr);
    if (!startHeadlessEngine(application))
        return 1;

    std::vector<TypeRow> rows;
    std::set<const QVFactory*> listed;
    for (const QVFactoryRow& builtIn : QVBuiltInFactoryRows()) {
        const QVFactory* factory = application.factories->findFactory(builtIn.classID);
        rows.push_back({builtIn.order, factory, builtIn.classID.getUTF8String(), builtIn.factoryName});
        // Remembered by pointer, so that the second pass skips what the built-in rows already
        // show. Null results stay out of the set.
        if (factory)
            listed.insert(factory);
    }
    for (const QVFactory* factory : application.factories->getFactories())
        if (!listed.count(factory))
            rows.push_back({-1, factory, factory->getClassID().getUTF8String(), ""});

    if (json) {
        std::printf("{\n  \"types\": [\n");
        for (std::size_t i = 0; i < rows.size(); ++i)
            printJsonRow(rows[i], i + 1 == rows.size());
        std::printf("  ],\n  \"plugins\": [");
        const std::vector<std::string>& plugins = application.pluginBundleIdentifiers;
        for (std::size_t i = 0; i < plugins.size(); ++i)
            std::printf("%s%s", i ? ", " : "", jsonText(plugins[i]).c_str());
        std::printf("]\n}\n");
    } else {
        std::printf("%-5s %-36s  %-36s  %-24s  %-6s  %-32s  %s\n", "order", "identifier", "parent", "kind", "hidden",
                    "description key", "factory");
        for (const TypeRow& row : rows)
            printTextRow(row);
    }
    // The application is a local variable, so the global must be cleared before the return
    // destroys it.
    theApp = nullptr;
    return 0;
}

} // namespace plexa
