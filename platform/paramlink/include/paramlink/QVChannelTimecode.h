#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A timecode as a count of frames (of whatever timecode base its owner
/// counts in): curve QVCurveDouble (default 0, no limits, so counts may be
/// negative); slider -2147483648 to 2147483647, steps of one frame, no unit.
///
/// Construction: the records given (either may be null) become the channel's
/// current and default records; a null one is replaced by the class's shared
/// record (made once, on first use, from any thread, and kept for the life of
/// the process). A constructor with a default value then makes it the
/// channel's default and initial value.
class PL_EXPORT QVChannelTimecode : public QVChannel {
public:
    /// Class identifier of the channel kind and of its parent kind (the
    /// factory's identifiers; see QVFactoryIDs).
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelTimecode(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                      std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelTimecode(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                      const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelTimecode(QVFactory* factory, const KWString& name, std::uint32_t id,
                      const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelTimecode(const QVChannelTimecode& other, QVChannelFolder* parent);
    ~QVChannelTimecode() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The whole frames of the value at a time: truncated toward zero,
    /// saturated to the 32-bit range; not-a-number counts as 0.
    std::int32_t getFrameCount(const CMTime& t, double evalArg = 0) const;
    /// Truncation with the same guard, for any value.
    static std::int32_t wholeFrames(double value);

    /// The class's shared records.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

private:
    void setUpRecords();
};

/// The factory of QVChannelTimecode (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelTimecode_FactoryBase();
