/*
 * Keeps interface builders by name and runs one on an owner object passed as a bare pointer.
 * Adding and running are bound to the main thread.
 */
#include <ui/MainThread.h>
#include <ui/NibRegistry.h>

#include <runtime/Log.h>

#include <map>

namespace ui {

namespace {
// The builder sees only a void*, so the type recorded here is what tells whether an owner fits it.
struct Entry {
    std::type_index ownerType;
    std::function<void(void*)> builder;
};
std::map<std::string, Entry>& table()
{
    // Built on first use, so static initialisers elsewhere can already register.
    static std::map<std::string, Entry> entries;
    return entries;
}
} // namespace

void NibRegistry::add(const std::string& name, std::type_index ownerType, std::function<void(void*)> builder)
{
    requireMainThread("NibRegistry::registerBuilder");
    // A second builder of the same name replaces the first.
    table().insert_or_assign(name, Entry{ownerType, std::move(builder)});
}

bool NibRegistry::run(const std::string& name, std::type_index ownerType, void* owner)
{
    requireMainThread("NibRegistry::load");
    auto it = table().find(name);
    if (it == table().end()) {
        rt::Log::error("no interface builder named \"" + name + "\"");
        return false;
    }
    // The types must be identical; an owner registered under its base class does not match.
    if (it->second.ownerType != ownerType) {
        rt::Log::error("the interface builder \"" + name + "\" is for another kind of owner");
        return false;
    }
    // A copy: the builder may register others.
    std::function<void(void*)> builder = it->second.builder;
    builder(owner);
    return true;
}

bool NibRegistry::contains(const std::string& name) { return table().count(name) != 0; }

void NibRegistry::remove(const std::string& name) { table().erase(name); }

} // namespace ui
