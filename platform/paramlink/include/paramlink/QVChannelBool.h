#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>

#include <cstdint>

class KWUUID;
class QVChannelFactory;

/// A switch: curve QVCurveBool (0 or 1, default 0; keyframable, keys hold
/// their value); slider 0 to 1, steps 1, no unit. Any value of magnitude at
/// least 1e-7 (or NaN) reads as on, and any other as off, on every path that
/// sets or reads a value (setters, file attributes, keys, the curve), before
/// the limits apply: −0.5 is on.
///
/// Construction: the records given (either may be null) become the channel's
/// current and default records; a null one is replaced by the class's shared
/// record (made once, on first use, from any thread, and kept for the life of
/// the process). A constructor with a default value then makes it the
/// channel's default and initial value.
class PL_EXPORT QVChannelBool : public QVChannel {
public:
    /// Class identifier of the channel kind and of its parent kind (the
    /// factory's identifiers; see QVFactoryIDs).
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelBool(bool defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    QVChannelBool(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                  const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelBool(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    QVChannelBool(const QVChannelBool& other, QVChannelFolder* parent);
    ~QVChannelBool() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The class's shared records.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

private:
    void setUpRecords();
};

/// The factory of QVChannelBool (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelBool_FactoryBase();
