#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a camera.
class QV_EXPORT QVChanCameraRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// Factory identifiers of the object types the picker accepts.
    /// DE1A9415-BEB3-4E5F-B096-4D1528BEF14A (QVCamera_Factory)
    static constexpr KWUUID kCameraFactoryID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au};

    /// No parent folder, flags 0; accepts the identifier below.
    QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it is
    /// null; appends the class's identifiers again, so the copy holds them twice.
    QVChanCameraRefWithPicker(const QVChanCameraRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanCameraRefWithPicker() override;

private:
    void acceptOwnTypes();
};
