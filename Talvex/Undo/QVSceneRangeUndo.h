#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/KWTimeRange.h>

#include <cstdint>

class QVScene;

/// Keeps a scene's ranges as they were before a change: the project range
/// (the scene's time range) and the play range, or the play range only.
/// Undo and redo alike exchange the kept ranges with the current document's
/// scene's and post 0x1000; nothing without a current scene.
class QV_EXPORT QVSceneRangeUndo : public QVUndoAction {
public:
    enum RangeType : std::int32_t {
        kProjectAndPlayRange = 0,
        kPlayRangeOnly = 1,
    };

    QVSceneRangeUndo(QVScene& scene, RangeType rangeType, const KWString& name = KWString());
    ~QVSceneRangeUndo() override;

    void Swap() override;

    const KWTimeRange& getTimeRange() const { return _timeRange; }
    const KWTimeRange& getPlayRange() const { return _playRange; }
    RangeType getRangeType() const { return _rangeType; }

private:
    KWTimeRange _timeRange;
    KWTimeRange _playRange;
    RangeType _rangeType;
};
