#include <extenda/ExtendaAPIRegistry.h>

#include <extenda/FxTypes.h>

#include <cmtime/CMTime.h>

#include <cstring>

namespace {
const CMTime kSharedInvalidTime = kCMTimeInvalid;
const CMTime kSharedZeroTime = kCMTimeZero;
} // namespace

const FxTime kFxTimeInvalid{.time = &kSharedInvalidTime};
const FxTime kFxTimeZero{.time = &kSharedZeroTime};

ExtendaAPIRegistry::ExtendaAPIRegistry() = default;
ExtendaAPIRegistry::~ExtendaAPIRegistry() = default;

void ExtendaAPIRegistry::registerAPIObject(const char* protocolName, void* cast, const ADNAPIObject* object,
                                           unsigned version)
{
    if (!protocolName || !cast)
        return;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _apis.find(std::string_view(protocolName));
    if (found == _apis.end()) {
        _apis.emplace(protocolName, Entry{cast, object, version, 1});
        return;
    }
    // The first object stays; only the count grows.
    ++found->second.count;
}

void ExtendaAPIRegistry::unregisterAPIForProtocol(const char* protocolName)
{
    if (!protocolName)
        return;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _apis.find(std::string_view(protocolName));
    if (found == _apis.end())
        return;
    if (--found->second.count <= 0)
        _apis.erase(found);
}

void* ExtendaAPIRegistry::apiForProtocol(const char* protocolName) const
{
    if (!protocolName)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _apis.find(std::string_view(protocolName));
    return found == _apis.end() ? nullptr : found->second.cast;
}

const ADNAPIObject* ExtendaAPIRegistry::apiObjectForProtocol(const char* protocolName) const
{
    if (!protocolName)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _apis.find(std::string_view(protocolName));
    return found == _apis.end() ? nullptr : found->second.object;
}

int ExtendaAPIRegistry::referenceCount(const char* protocolName) const
{
    if (!protocolName)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto found = _apis.find(std::string_view(protocolName));
    return found == _apis.end() ? 0 : found->second.count;
}

std::vector<std::string> ExtendaAPIRegistry::registeredProtocols() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<std::string> names;
    names.reserve(_apis.size());
    for (const auto& [name, entry] : _apis)
        names.push_back(name);
    return names;
}

bool extendaConformsTo(const char* protocolName, unsigned version, const char* const* names, const unsigned* versions,
                       std::size_t count)
{
    if (!protocolName)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(protocolName, names[i]) == 0)
            return version <= versions[i];
    return false;
}
