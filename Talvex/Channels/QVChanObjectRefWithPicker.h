#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <vector>

/// An object reference that the inspector shows as a picker: a menu of the
/// objects the channel may point at. The channel keeps the factory identifiers
/// of the object types it accepts and of those taken out again.
class QV_EXPORT QVChanObjectRefWithPicker : public QVChanObjectManipRef {
public:
    /// No parent folder, flags 0; both identifier lists empty.
    QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, identifier lists included, appended to `parent`
    /// unless it is null.
    QVChanObjectRefWithPicker(const QVChanObjectRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanObjectRefWithPicker() override;

    /// A QVChanObjectRefWithPicker copied from this one (whatever the subclass),
    /// without parent folder.
    QVChannelBase* clone() const override;

    /// Appends a factory identifier to the accepted list (it may occur more
    /// than once).
    void addAcceptedFactoryUUID(const KWUUID& factoryID);
    /// The accepted and the rejected factory identifiers, in insertion order.
    const std::vector<KWUUID>& getAcceptedFactorys() const { return _acceptedFactories; }
    const std::vector<KWUUID>& getRejectedFactorys() const { return _rejectedFactories; }

private:
    std::vector<KWUUID> _acceptedFactories;
    std::vector<KWUUID> _rejectedFactories;
};
