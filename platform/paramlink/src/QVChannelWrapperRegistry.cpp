/*
 * Maps names to maker functions that produce a binding for a channel. One process-wide registry
 * holds the map behind a shared mutex, so lookups can run side by side while changes are
 * exclusive. CHChannelWrapperForQVChannel asks a channel for its wrapper name and has the maker
 * registered under that name build the binding.
 */
#include <paramlink/QVChannelWrapperRegistry.h>

#include <paramlink/QVChannelBase.h>

#include <map>
#include <mutex>
#include <shared_mutex>

struct QVChannelWrapperRegistry::State {
    mutable std::shared_mutex mutex;
    // std::less<> lets lookups take a string_view without a copy.
    std::map<std::string, Maker, std::less<>> makers;
};

QVChannelWrapperRegistry& QVChannelWrapperRegistry::getInstance()
{
    // Never destroyed: bindings may be made and released while other
    // libraries tear down their statics at exit.
    static QVChannelWrapperRegistry* const instance = new QVChannelWrapperRegistry;
    return *instance;
}

QVChannelWrapperRegistry::QVChannelWrapperRegistry() : _state(new State) {}

QVChannelWrapperRegistry::~QVChannelWrapperRegistry()
{
    delete _state;
}

// True means an existing maker was replaced. False covers both a first registration and an empty
// maker, which is refused, so the result does not tell whether the maker was stored.
bool QVChannelWrapperRegistry::registerWrapper(std::string_view name, Maker maker)
{
    if (!maker)
        return false;
    std::unique_lock lock(_state->mutex);
    const auto it = _state->makers.find(name);
    if (it != _state->makers.end()) {
        it->second = std::move(maker);
        return true;
    }
    _state->makers.emplace(std::string(name), std::move(maker));
    return false;
}

bool QVChannelWrapperRegistry::removeWrapper(std::string_view name)
{
    std::unique_lock lock(_state->mutex);
    const auto it = _state->makers.find(name);
    if (it == _state->makers.end())
        return false;
    _state->makers.erase(it);
    return true;
}

// Returns a copy, so the maker stays usable after the lock is gone, even if another thread removes
// the entry. An empty Maker means the name is not registered.
QVChannelWrapperRegistry::Maker QVChannelWrapperRegistry::findWrapper(std::string_view name) const
{
    std::shared_lock lock(_state->mutex);
    const auto it = _state->makers.find(name);
    return it == _state->makers.end() ? Maker() : it->second;
}

bool QVChannelWrapperRegistry::hasWrapper(std::string_view name) const
{
    std::shared_lock lock(_state->mutex);
    return _state->makers.find(name) != _state->makers.end();
}

QVChannelWrapperRegistry::Binding QVChannelWrapperRegistry::makeWrapper(std::string_view name,
                                                                        QVChannelBase* channel) const
{
    // A copy of the maker, called after the lock is released.
    const Maker maker = findWrapper(name);
    // Running outside the lock lets a maker call back into the registry; under the lock, a maker
    // that registers another would deadlock.
    return maker ? maker(channel) : Binding();
}

// A null channel, a null wrapper name and an unregistered name all end in an empty binding. A
// compound channel that keeps the base name looks up "CHCompoundChannel".
QVChannelWrapperRegistry::Binding CHChannelWrapperForQVChannel(QVChannelBase* channel, void*)
{
    if (!channel)
        return QVChannelWrapperRegistry::Binding();
    const char* name = channel->getObjCWrapperName();
    return name ? QVChannelWrapperRegistry::getInstance().makeWrapper(name, channel)
                : QVChannelWrapperRegistry::Binding();
}
