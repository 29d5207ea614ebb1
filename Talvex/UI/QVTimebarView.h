#pragma once

#include <Talvex/UI/QVTimebarViewBase.h>

class QVScene;

/// The canvas's time bar, under the canvas with the mini timeline: the whole
/// scene duration with the play range and its handles, the current-time mark
/// and the cached frames, on the document's scene. Play-range drags are undone
/// as one step each; the project markers are snap targets besides the base's.
/// The geometry, the drawing and playback through the canvas module are the
/// base's.
class QV_EXPORT QVTimebarView : public QVTimebarViewBase {
public:
    /// The bar's height in the canvas, in points.
    static constexpr double kHeight = 18;

    explicit QVTimebarView(const ui::Rect& frame = ui::Rect());
    ~QVTimebarView() override;

    KWTimeRange getDisplayRange() override;
    KWTimeRange getActiveRange() override;
    CMTime getCurrentTime() override;
    void setCurrentTime(const CMTime& time) override;
    KWTimeRange getPlayRange() override;
    void setPlayRange(const KWTimeRange& range) override;
    /// A play-range-only scene range step under the name's text.
    void addPlayRangeToUndo(const KWString& undoName) override;
    bool movePlayHeadWithPlayRange() override { return true; }
    /// The base's targets, then each project marker's start, and a standard
    /// marker's last frame too when it lasts more than a frame, in the
    /// marker's light colour.
    void findSnaps() override;

private:
    QVScene* scene();
};
