/*
 * Values are exchanged, not just restored, so one record serves undo and redo in turn: after a
 * swap it holds what the scene had just before.
 */
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

QVSceneRangeUndo::QVSceneRangeUndo(QVScene& scene, RangeType rangeType, const KWString& name)
    : QVUndoAction(name, kQVUndoState, 0), _timeRange(scene.getTimeRange()), _playRange(scene.getPlayRange()),
      _rangeType(rangeType)
{
}

QVSceneRangeUndo::~QVSceneRangeUndo() = default;

void QVSceneRangeUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    // With kPlayRangeOnly the project range stays untouched in both scene and record; the play
    // range below is exchanged for either type.
    if (_rangeType == kProjectAndPlayRange) {
        const KWTimeRange current = scene->getTimeRange();
        scene->setTimeRange(_timeRange);
        _timeRange = current;
    }
    const KWTimeRange current = scene->getPlayRange();
    scene->setPlayRange(_playRange);
    _playRange = current;
    document->postNotification(0x1000);
}
