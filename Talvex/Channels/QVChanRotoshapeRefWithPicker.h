#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a shape.
class QV_EXPORT QVChanRotoshapeRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// Factory identifiers of the object types the picker accepts.
    /// 712462A4-3239-11D7-8F84-00039389B702 (QVRotoshape_Factory)
    static constexpr KWUUID kRotoshapeFactoryID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};

    /// No parent folder, flags 0; accepts the identifier below.
    QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it is
    /// null; appends the class's identifiers again, so the copy holds them twice.
    QVChanRotoshapeRefWithPicker(const QVChanRotoshapeRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanRotoshapeRefWithPicker() override;

private:
    void acceptOwnTypes();
};
