#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// An unsigned 32-bit integer: curve QVCurveInt (0 to 4294967295, default 0);
/// slider 0 to 4294967295, steps 1, no unit.
///
/// Construction: the records given (either may be null) become the channel's
/// current and default records; a null one is replaced by the class's shared
/// record (made once, on first use, from any thread, and kept for the life of
/// the process). A constructor with a default value then makes it the
/// channel's default and initial value.
class PL_EXPORT QVChannelUint32 : public QVChannel {
public:
    /// Class identifier of the channel kind and of its parent kind (the
    /// factory's identifiers; see QVFactoryIDs).
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelUint32(int defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelUint32(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelUint32(std::uint32_t defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelUint32(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                    const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelUint32(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl = nullptr,
                    const QVChannelInfo* info = nullptr);
    QVChannelUint32(const QVChannelUint32& other, QVChannelFolder* parent);
    ~QVChannelUint32() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The class's shared records.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

private:
    void setUpRecords();
};

/// The factory of QVChannelUint32 (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelUint32_FactoryBase();
