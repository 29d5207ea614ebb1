#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVScene;
class QVSceneSettings;

/// The undo record of a change of a scene's settings: it keeps a copy of the
/// settings as they were and swaps it with the scene's on undo and redo
/// (the pixel aspect ratio through the scene), lets the footage follow a
/// frame rate that changes with the swap, then posts 0x8.
///
/// It also keeps the groups that switching the project into 360 mode turns
/// (or would turn) into 3D groups: a swap into 360 mode notes them afresh
/// and lets the scene convert, a swap out of it sets each of them that still
/// exists and is not 2D back to 2D (recorded for undo).
class QV_EXPORT QVSceneSettingsUndo : public QVUndoAction {
public:
    explicit QVSceneSettingsUndo(QVScene& scene);
    ~QVSceneSettingsUndo() override;

    /// Exchanges the kept settings with the scene's.
    void Swap() override;

    const QVSceneSettings& getSavedSettings() const { return *_saved; }
    const std::vector<std::uint32_t>& getGroupIDs() const { return _groupIDs; }

private:
    QVScene& _scene;
    std::unique_ptr<QVSceneSettings> _saved;
    std::vector<std::uint32_t> _groupIDs;
};
