#include <paramlink/QVFactoryBase.h>

#include <paramlink/QVFactory.h>

QVFactoryBase::~QVFactoryBase() = default;

// The forwarders answer neutral values for an object made without a factory
// (possible for objects built by hand in tests and tools) instead of
// dereferencing null.

KWString QVFactoryBase::getIconName() const
{
    return _factory ? _factory->getIconName() : KWString();
}

KWString QVFactoryBase::getIconNameBW() const
{
    return _factory ? _factory->getIconNameBW() : KWString();
}

std::uint32_t QVFactoryBase::getIconID() const
{
    return _factory ? _factory->getIconID() : 0xFFFFFFFFu;
}

KWString QVFactoryBase::getLibraryIconName() const
{
    return _factory ? _factory->getLibraryIconName() : KWString();
}

KWString QVFactoryBase::description() const
{
    return _factory ? _factory->description() : KWString();
}

std::uint32_t QVFactoryBase::getInstanceID() const
{
    return 0;
}

QVFactory* QVFactoryBase::getFactoryForSerialization(KWSerializerWriteStream&, bool)
{
    return _factory;
}
