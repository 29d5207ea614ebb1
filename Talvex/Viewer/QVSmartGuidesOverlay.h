#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <memory>

class QVSceneNode;

/// Which scene nodes may offer smart-guide lines: not footage or audio
/// layers, audio tracks (the master too), groups or layers.
class QV_EXPORT qvSGOnodeValidator {
public:
    static bool isValidType(const QVSceneNode* node);
};

/// The lines a move snapped to, drawn across the moved object: it offers
/// the project frame's centre and edges and every other visible object's
/// centre and edges as snap lines, and shows the last report until the next
/// report, a dismissal or the end of snapping. Never hit.
class QV_EXPORT QVSmartGuidesOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVSmartGuidesOverlay() override;

    int getDrawingOrder() override;
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly) override;
    void snappedTo(const QVSnapSet* snaps) override;
    void snapEnd() override;
    void draw() override;

    /// The lines shown now, or null.
    const QVSnapSet* drawSnaps() const { return _drawSnaps.get(); }

private:
    std::unique_ptr<QVSnapSet> _drawSnaps;
};
