#pragma once

// Host side: the registry of API objects one plug-in instance reaches.

#include <extenda/ExtendaExport.h>
#include <extenda/FxAPI.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// Protocol name → the object answering it, counted: registering a protocol
/// again keeps the first object and counts up; unregistering counts down and
/// forgets the entry at zero; unregistering a protocol never registered does
/// nothing. Lookups, registrations and removals may come from any thread;
/// each holds the registry's recursive lock for its whole length. The
/// registry does not own the objects.
class EXTENDA_EXPORT ExtendaAPIRegistry : public ADNAPIAccessing {
public:
    ExtendaAPIRegistry();
    ExtendaAPIRegistry(const ExtendaAPIRegistry&) = delete;
    ExtendaAPIRegistry& operator=(const ExtendaAPIRegistry&) = delete;
    virtual ~ExtendaAPIRegistry();

    /// Registers `object` for protocol class P (which T derives from). The
    /// version is kept for listings only.
    template <class P, class T>
    void registerAPI(T* object, unsigned version = 1)
    {
        registerAPIObject(P::kProtocolName, static_cast<P*>(object), static_cast<const ADNAPIObject*>(object),
                          version);
    }
    template <class P>
    void unregisterAPI()
    {
        unregisterAPIForProtocol(P::kProtocolName);
    }

    /// `cast` is the object as the protocol's class; `object` the same
    /// object as an API object.
    void registerAPIObject(const char* protocolName, void* cast, const ADNAPIObject* object, unsigned version);
    void unregisterAPIForProtocol(const char* protocolName);
    void* apiForProtocol(const char* protocolName) const override;
    /// The object registered under `protocolName` as an API object, or null.
    const ADNAPIObject* apiObjectForProtocol(const char* protocolName) const;
    /// The count of `protocolName`'s entry; 0 without one.
    int referenceCount(const char* protocolName) const;
    /// The registered protocol names in name order.
    std::vector<std::string> registeredProtocols() const;

private:
    struct Entry {
        void* cast = nullptr;
        const ADNAPIObject* object = nullptr;
        unsigned version = 0;
        int count = 0;
    };
    std::map<std::string, Entry, std::less<>> _apis;
    mutable std::recursive_mutex _mutex;
};

/// True when `protocolName` is one of `names` and `version` is at most the
/// version that protocol answers (for ADNAPIObject::conformsToProtocol).
EXTENDA_EXPORT bool extendaConformsTo(const char* protocolName, unsigned version, const char* const* names,
                                      const unsigned* versions, std::size_t count);

/// The same over protocol classes: extendaConformsTo<FxA, FxB>(name, version).
template <class... Ps>
bool extendaConformsTo(const char* protocolName, unsigned version)
{
    static constexpr const char* names[] = {Ps::kProtocolName...};
    static constexpr unsigned versions[] = {Ps::kProtocolVersion...};
    return extendaConformsTo(protocolName, version, names, versions, sizeof...(Ps));
}
