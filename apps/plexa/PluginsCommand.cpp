// plexa plugins [--plugins DIR]... [--json]: the effects plug-ins the host
// finds, from their bundles' manifests (no plug-in code runs).

#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"

#include <extenda/ADNAddonry.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plexa {

namespace {

// The separator goes before each item but the first, so "a" and "b" with "," give "a,b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? separator : "") + items[i];
    return text;
}

// Items pass through jsonText, which has to supply the quotes since none are added here; an empty
// list gives "[]", still a valid array.
std::string jsonList(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", " : "") + jsonText(items[i]);
    return text + "]";
}

} // namespace

namespace {

struct PluginsArguments {
    bool json = false;
    // Gives the --plugins entry of the option table a place to store its values; pluginsCommand
    // itself reads only json.
    std::vector<std::string> plugins; // taken before the table reads the rest
};

// The table writes parsed values into the fields of a, so a must outlive the returned object. Help
// and parsing both build from this one table, which keeps the usage text in step with what is
// accepted.
CommandOptions pluginsOptions(PluginsArguments& a)
{
    return CommandOptions("plugins", {"[--plugins DIR]... [--json]"},
                          "Lists the effects plug-ins the host finds: the bundles of the framework's\n"
                          "PlugIns folder, of $XDG_DATA_HOME/plexa/Plug-Ins, of plexa/Plug-Ins in each\n"
                          "$XDG_DATA_DIRS folder and of each DIR, read from their manifests (no plug-in\n"
                          "code runs). Each plug-in: UUID, class, name, version, protocols, bundle,\n"
                          "whether it runs in or out of process, whether it is blocked. Then the\n"
                          "bundles refused, with the reason.",
                          "Exit status: 0 done, 2 usage error.")
        .texts("--plugins", "DIR",
               "search DIR too (repeatable; also taken by info, describe,\nconvert and render)", a.plugins)
        .flag("--json", "one JSON object: {\"plugins\": [...], \"refused\": [...]}", a.json);
}

} // namespace

void pluginsUsage()
{
    PluginsArguments a;
    pluginsOptions(a).printUsage();
}

int pluginsCommand(int argc, char** argv)
{
    PluginsArguments a;
    // A negative status means carry on; zero or more ends the command here and becomes its exit
    // status.
    if (const int status = pluginsOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;

    HeadlessSession session(HeadlessSession::Application::headless);
    session.endInteraction();
    const ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    const auto plugIns = addonry.plugIns();
    const auto refused = addonry.refusedBundles();

    // The JSON is written piece by piece, so stdout must receive nothing else in this branch, and
    // it returns before the plain listing.
    if (json) {
        std::printf("{\n  \"plugins\": [\n");
        for (std::size_t i = 0; i < plugIns.size(); ++i) {
            const ADNPlugIn& p = *plugIns[i];
            // The object is left open here so that the optional keys below can follow; its brace
            // comes after them. Values printed with a bare %s must already be complete JSON,
            // quotes included.
            std::printf("    {\"uuid\": %s, \"className\": %s, \"displayName\": %s, \"version\": %s, "
                        "\"protocols\": %s, \"group\": %s, \"bundle\": %s, \"process\": %s, \"blocked\": %s",
                        jsonText(p.uuid).c_str(), jsonText(p.className).c_str(), jsonText(p.displayName).c_str(),
                        jsonText(p.version).c_str(), jsonList(p.protocols).c_str(), jsonText(p.group).c_str(),
                        jsonText(p.bundlePath).c_str(), p.service ? "\"out\"" : "\"in\"",
                        p.blocked ? "true" : "false");
            // This key and "obsolete" are written only when they apply, so a reader must take a
            // missing key as an empty list or false.
            if (!p.supportedPlugins.empty())
                std::printf(", \"supportedPlugins\": %s", jsonList(p.supportedPlugins).c_str());
            if (p.obsolete)
                std::printf(", \"obsolete\": true");
            // JSON allows no trailing comma: with three plug-ins, those at 0 and 1 get one and the
            // one at 2 does not.
            std::printf("}%s\n", i + 1 == plugIns.size() ? "" : ",");
        }
        std::printf("  ],\n  \"refused\": [\n");
        for (std::size_t i = 0; i < refused.size(); ++i)
            std::printf("    {\"bundle\": %s, \"reason\": %s}%s\n", jsonText(refused[i].path).c_str(),
                        jsonText(refused[i].reason).c_str(), i + 1 == refused.size() ? "" : ",");
        std::printf("  ]\n}\n");
        return 0;
    }

    // Finding none is not an error: refused bundles are still listed below and the status stays 0.
    if (plugIns.empty())
        std::printf("No effects plug-ins found.\n");
    for (const auto& record : plugIns) {
        const ADNPlugIn& p = *record;
        // Two lines per plug-in, the bundle path indented on the second. An empty version prints
        // as "-" so that its place is never blank, and "blocked" brings its own leading spaces, so
        // other lines end without any. The string from joined() lives until the call ends, which
        // keeps its c_str() valid.
        std::printf("%s  %s  \"%s\"  version %s  %s  %s%s\n    %s\n", p.uuid.c_str(), p.className.c_str(),
                    p.displayName.c_str(), p.version.empty() ? "-" : p.version.c_str(),
                    joined(p.protocols, ",").c_str(), p.service ? "out of process" : "in process",
                    p.blocked ? "  blocked" : "", p.bundlePath.c_str());
    }
    for (const ADNRefusedBundle& bundle : refused)
        std::printf("refused: %s: %s\n", bundle.path.c_str(), bundle.reason.c_str());
    return 0;
}

} // namespace plexa
