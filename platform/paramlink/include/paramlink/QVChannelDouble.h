#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// One real number: curve QVCurveDouble (default 0); slider 0 to 100, steps 1 and
/// 0.01, shown as stored, no unit.
///
/// Construction: the records given (either may be null) become the channel's
/// current and default records; a null one is replaced by the class's shared
/// record (made once, on first use, from any thread, and kept for the life of
/// the process). A constructor with a default value then makes it the
/// channel's default and initial value.
class PL_EXPORT QVChannelDouble : public QVChannel {
public:
    /// Class identifier of the channel kind and of its parent kind (the
    /// factory's identifiers; see QVFactoryIDs).
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelDouble(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelDouble(int defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                    std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelDouble(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                    const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelDouble(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl = nullptr,
                    const QVChannelInfo* info = nullptr);
    QVChannelDouble(const QVChannelDouble& other, QVChannelFolder* parent);
    ~QVChannelDouble() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The class's shared records.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

private:
    void setUpRecords();
};

/// The factory of QVChannelDouble (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelDouble_FactoryBase();
