#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>

#include <kernwell/KWSpinLock.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KWUUID;
class QVChannelFactory;

/// A channel holding bytes that only their owner understands: the value of
/// a plug-in's custom parameter. The bytes are not animated (a read at any
/// time gives the current bytes).
///
/// File form: the bytes as lower-case hexadecimal in the "value" attribute
/// of the channel's element; a non-empty default in "default". Text that is
/// not hexadecimal pairs reads as no bytes.
///
/// Threads: the main thread sets the bytes; any thread may read them (the
/// bytes are published atomically, and a reader keeps the block it took).
class PL_EXPORT QVChannelBlindData : public QVChannelBase {
public:
    using Data = std::vector<std::uint8_t>;

    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// `size` bytes at `data` become the default and the current value.
    QVChannelBlindData(const KWString& name, const void* data, std::size_t size, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags);
    QVChannelBlindData(QVFactory* factory, const KWString& name, const void* data, std::size_t size,
                       QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No bytes, no parent folder, flags 0 (the factory's create operations).
    QVChannelBlindData(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelBlindData(const QVChannelBlindData& other, QVChannelFolder* parent);
    ~QVChannelBlindData() override;

    QVChannelBase* clone() const override;

    /// The current bytes (never null).
    std::shared_ptr<const Data> getPluginDataPtr() const;
    /// Replaces the bytes. `userEdit` reports the edit as a user edit. A
    /// locked channel is left alone unless `evenIfLocked`.
    void setPluginDataPtr(const void* data, std::size_t size, bool userEdit = false, bool evenIfLocked = false);
    const Data& getDefaultData() const { return _defaultData; }
    void setDefaultData(const void* data, std::size_t size);

    void reset() override;
    bool isModified(bool includeState = false) const override;
    bool assign(const QVChannelBase* other) override;
    bool compare(const QVChannelBase* other) const override;
    const char* getObjCWrapperName() const override;
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;

protected:
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

private:
    void store(std::shared_ptr<const Data> data);

    mutable KWSpinLock _dataLock;
    std::shared_ptr<const Data> _data;
    Data _defaultData;
};

/// The factory of QVChannelBlindData (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelBlindData_FactoryBase();
