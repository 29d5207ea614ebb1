#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <utility>

QVSceneSettingsUndo::QVSceneSettingsUndo(QVScene& scene)
    : QVUndoAction(KWString(), kQVUndoState, 0), _scene(scene),
      _saved(std::make_unique<QVSceneSettings>(scene.getSettings()))
{
}

QVSceneSettingsUndo::~QVSceneSettingsUndo() = default;

void QVSceneSettingsUndo::Swap()
{
    QVUndoAction::Swap();
    QVSceneSettings current(_scene.getSettings());
    _scene.getSettings() = *_saved;
    *_saved = current;
}
