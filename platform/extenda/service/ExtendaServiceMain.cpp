// The helper process of an out-of-process effects plug-in: loads the
// plug-in's bundle, checks that it exports the plug-in's class and makes one
// object of it, says so on standard output ("ready" or "failed: <why>", one
// line) and then runs until the host closes its standard input.
//
//     plexa-extenda-service <bundle folder> <class name>

#include <extenda/FxBundle.h>
#include <runtime/PluginBundle.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

int answer(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return line == "ready" ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return answer("failed: usage: plexa-extenda-service <bundle folder> <class name>");
    const std::string className = argv[2];
    std::string why;
    std::unique_ptr<rt::PluginBundle> bundle = rt::PluginBundle::open(argv[1], &why);
    if (!bundle)
        return answer("failed: " + (why.empty() ? std::string("the bundle is gone") : why));
    rt::PluginBundle::EntryFunction entry = bundle->load(&why);
    if (!entry)
        return answer("failed: " + why);
    FxBundleHostInfo host{EXTENDA_ABI_VERSION, static_cast<std::uint32_t>(sizeof(FxBundleHostInfo))};
    const auto* table = static_cast<const FxBundleClassTable*>(entry(&host));
    if (!table || table->abiVersion != EXTENDA_ABI_VERSION)
        return answer("failed: the bundle speaks another interface version");
    const FxPlugInClassEntry* found = nullptr;
    for (std::uint32_t i = 0; i < table->classCount; ++i)
        if (table->classes[i].className && className == table->classes[i].className && table->classes[i].create &&
            table->classes[i].destroy)
            found = &table->classes[i];
    if (!found)
        return answer("failed: the bundle exports no class \"" + className + "\"");
    // Out of process the object is made without the host's API manager.
    FxPlugIn* object = found->create(nullptr);
    if (!object)
        return answer("failed: the plug-in object could not be made");
    answer("ready");
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    found->destroy(object);
    return 0;
}
