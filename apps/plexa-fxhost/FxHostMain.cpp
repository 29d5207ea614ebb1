// plexa-fxhost: the process an out-of-process effects plug-in runs in. The
// host starts it beside itself with the plug-in's bundle and class name, on
// descriptor 3 one end of a socket pair; standard input is /dev/null and
// what the plug-in prints goes to the host's log. It opens the bundle with
// the host's checks, answers the host's hand-shake (its protocol version,
// or why the bundle cannot serve), then makes one plug-in object per
// session of the host and passes the host's calls on to it until the host
// closes the socket.
//
//
//     plexa-fxhost <bundle folder> <class name> [<temporary folder>]
//
// Before the plug-in's library is opened (its code runs from then on) the
// process confines itself (FxHostSandbox): the plug-in may read its bundle,
// read and write the temporary folder the host made for it (its TMPDIR) and
// talk to the host over the socket, and nothing else of the user's.

#include "FxHostSandbox.h"
#include "FxHostServer.h"

#include <extenda/FxBundle.h>
#include <runtime/PluginBundle.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHostSocket = 3;

/// The bundle's class table, or null with the reason.
const FxBundleClassTable* openTable(int argc, char** argv, std::unique_ptr<rt::PluginBundle>& bundle,
                                    std::string& why)
{
    if (argc != 3 && argc != 4) {
        why = "usage: plexa-fxhost <bundle folder> <class name> [<temporary folder>]";
        return nullptr;
    }
    const std::string className = argv[2];
    bundle = rt::PluginBundle::open(argv[1], &why);
    if (!bundle) {
        if (why.empty())
            why = "the bundle is gone";
        return nullptr;
    }
    const std::string temporary = argc == 4 ? argv[3] : "";
    if (!temporary.empty())
        ::setenv("TMPDIR", temporary.c_str(), 1);
    // What the host's log says of the process: how far it is confined.
    const FxHostSandbox::Report confined = FxHostSandbox::confine(bundle->path(), temporary);
    std::fprintf(stderr, "plexa-fxhost: %s\n", confined.summary().c_str());
    std::fflush(stderr);
    rt::PluginBundle::EntryFunction entry = bundle->load(&why);
    if (!entry)
        return nullptr;
    FxBundleHostInfo host{EXTENDA_ABI_VERSION, static_cast<std::uint32_t>(sizeof(FxBundleHostInfo))};
    const auto* table = static_cast<const FxBundleClassTable*>(entry(&host));
    if (!table || table->abiVersion != EXTENDA_ABI_VERSION) {
        why = "the bundle speaks another interface version";
        return nullptr;
    }
    for (std::uint32_t i = 0; i < table->classCount; ++i)
        if (table->classes[i].className && className == table->classes[i].className && table->classes[i].create &&
            table->classes[i].destroy)
            return table;
    why = "the bundle exports no class \"" + className + "\"";
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    struct stat facts {};
    if (::fstat(kHostSocket, &facts) != 0 || !S_ISSOCK(facts.st_mode))
        return 2;
    // The plug-in starts no program that could take the host's socket.
    ::fcntl(kHostSocket, F_SETFD, FD_CLOEXEC);
    std::unique_ptr<rt::PluginBundle> bundle;
    std::string why;
    const FxBundleClassTable* table = openTable(argc, argv, bundle, why);
    ADNRemoteChannel channel(kHostSocket);
    {
        FxHostServer server(channel, table, why);
        channel.serve(server.handler());
    }
    return 0;
}
