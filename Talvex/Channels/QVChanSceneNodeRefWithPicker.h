#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

#include <cstdint>

/// A picker reference to scene nodes; the typed scene-node pickers derive from
/// it. Accepts no factory of its own: its owner adds the types it offers.
class QV_EXPORT QVChanSceneNodeRefWithPicker : public QVChanObjectRefWithPicker {
public:
    /// No parent folder, flags 0.
    QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChanSceneNodeRefWithPicker(const QVChanSceneNodeRefWithPicker& other, QVChannelFolder* parent);
    ~QVChanSceneNodeRefWithPicker() override;
};
