#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

class QVFactory;
class KWSerializer;
class KWSerializerWriteStream;

/// The first base of every object a factory makes (channels, scene nodes,
/// behaviours, effects, styles, materials): it remembers the factory.
class PL_EXPORT QVFactoryBase {
public:
    explicit QVFactoryBase(QVFactory* factory) : _factory(factory) {}
    QVFactoryBase(const QVFactoryBase& other) = default;
    QVFactoryBase& operator=(const QVFactoryBase& other) = default;
    virtual ~QVFactoryBase();

    /// Forward to the same getters of the object's factory.
    virtual KWString getIconName() const;
    virtual KWString getIconNameBW() const;
    virtual std::uint32_t getIconID() const;
    virtual KWString getLibraryIconName() const;
    virtual KWString description() const;
    /// 0 unless overridden (channels answer their channel ID).
    virtual std::uint32_t getInstanceID() const;
    /// The object's serializer part; every object class supplies it.
    virtual KWSerializer* getSerializer() = 0;
    /// The factory named for this object in a file: its own, unless an
    /// object class is written under another type's factory.
    virtual QVFactory* getFactoryForSerialization(KWSerializerWriteStream& stream, bool flag);

    QVFactory* getFactory() const { return _factory; }
    void setFactory(QVFactory* factory) { _factory = factory; }

private:
    QVFactory* _factory;
};
