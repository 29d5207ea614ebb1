#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to the tracker whose data a tracking behaviour uses; accepts
/// elements.
class QV_EXPORT QVChanTrackerMixedRefWithPicker : public QVChanObjectRefWithPicker {
public:
    /// Factory identifiers of the object types the picker accepts.
    /// 05B553B9-0CA3-11D7-B6B7-000393670732 (QVElement_Factory)
    static constexpr KWUUID kElementFactoryID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};

    /// No parent folder, flags 0; accepts the identifier below.
    QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it is
    /// null; appends the class's identifiers again, so the copy holds them twice.
    QVChanTrackerMixedRefWithPicker(const QVChanTrackerMixedRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanTrackerMixedRefWithPicker() override;

private:
    void acceptOwnTypes();
};
