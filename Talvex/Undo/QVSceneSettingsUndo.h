#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <memory>

class QVScene;
class QVSceneSettings;

/// The undo record of a change of a scene's settings: it keeps a copy of the
/// settings as they were and swaps it with the scene's on undo and redo.
class QV_EXPORT QVSceneSettingsUndo : public QVUndoAction {
public:
    explicit QVSceneSettingsUndo(QVScene& scene);
    ~QVSceneSettingsUndo() override;

    /// Exchanges the kept settings with the scene's.
    void Swap() override;

    const QVSceneSettings& getSavedSettings() const { return *_saved; }

private:
    QVScene& _scene;
    std::unique_ptr<QVSceneSettings> _saved;
};
