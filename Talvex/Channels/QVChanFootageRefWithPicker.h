#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a footage item.
class QV_EXPORT QVChanFootageRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// Factory identifiers of the object types the picker accepts.
    /// 0D38AC82-F69B-11D6-B292-000393670732 (QVFootage_Factory)
    static constexpr KWUUID kFootageFactoryID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};

    /// No parent folder, flags 0; accepts the identifier below.
    QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it is
    /// null; appends the class's identifiers again, so the copy holds them twice.
    QVChanFootageRefWithPicker(const QVChanFootageRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanFootageRefWithPicker() override;

private:
    void acceptOwnTypes();
};
