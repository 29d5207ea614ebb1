/*
 * Compacts argv in place while collecting folders, then hands them to the plug-in scan in a single
 * configuration update. Only the exact word --plugins matches, so "--plugins=DIR" stays among the
 * arguments.
 */
#include "PluginsOption.h"

#include <Talvex/Application/QVPluginScan.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace plexa {

bool takesPluginsOption(const char* commandName)
{
    for (const char* name : {"info", "describe", "convert", "render", "plugins"})
        if (std::strcmp(commandName, name) == 0)
            return true;
    return false;
}

int takePluginsOptions(const char* commandName, int& argc, char** argv)
{
    std::vector<std::string> folders;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plugins") == 0) {
            // Returns before argc or the scan configuration changes, though earlier argv entries
            // may already have moved.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "plexa: %s: --plugins needs a folder\n", commandName);
                return 2;
            }
            folders.push_back(argv[++i]);
            continue;
        }
        // kept never passes i, so no unread argument is overwritten: "a --plugins X b" becomes "a
        // b" with argc 2.
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (!folders.empty()) {
        // Starts from the current configuration, so folders already set stay, ahead of the new
        // ones.
        QVPluginScanConfiguration configuration = QVPluginScan::configuration();
        for (std::string& folder : folders)
            configuration.effectPlugInFolders.push_back(std::move(folder));
        QVPluginScan::setConfiguration(std::move(configuration));
    }
    return -1;
}

} // namespace plexa
