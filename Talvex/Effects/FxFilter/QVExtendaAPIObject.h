#pragma once

#include <Talvex/TalvexExport.h>

#include <extenda/FxAPI.h>

#include <cstring>

/// A host object that answers protocols of the effects interface: it hands
/// itself out adjusted to each protocol's class.
class QV_EXPORT QVExtendaAPIObject : public virtual ADNAPIObject {
public:
    virtual ~QVExtendaAPIObject();
    /// This object as protocol `name`'s class, or null when it does not
    /// speak that protocol.
    virtual void* interfaceForProtocol(const char* name) = 0;
};

/// interfaceForProtocol over a list of protocol classes that T derives from.
template <class... Ps, class T>
void* qvExtendaInterface(T* self, const char* name)
{
    void* result = nullptr;
    if (name)
        ((result == nullptr && std::strcmp(name, Ps::kProtocolName) == 0 ? (result = static_cast<Ps*>(self), 0) : 0),
         ...);
    return result;
}

/// conformsToProtocol over the same list: any version of a listed protocol.
template <class... Ps>
bool qvExtendaSpeaks(const char* name)
{
    bool found = false;
    if (name)
        ((found = found || std::strcmp(name, Ps::kProtocolName) == 0), ...);
    return found;
}

/// Declares interfaceForProtocol and conformsToProtocol (any version) over
/// the protocol classes given.
#define QV_EXTENDA_PROTOCOLS(...)                                                                                   \
    void* interfaceForProtocol(const char* name) override { return qvExtendaInterface<__VA_ARGS__>(this, name); }  \
    bool conformsToProtocol(const char* name, unsigned) const override { return qvExtendaSpeaks<__VA_ARGS__>(name); }
