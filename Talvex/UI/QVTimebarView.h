#pragma once

#include <Talvex/UI/QVTimebarViewBase.h>

class QVCanvasModule;
class QVScene;

/// The canvas's time bar, under the canvas with the mini timeline: the whole
/// scene duration with the play range and its handles, the current-time mark
/// and the cached frames, on the document's scene. Play-range drags are undone
/// as one step each; the project markers are snap targets besides the base's.
class QV_EXPORT QVTimebarView : public QVTimebarViewBase {
public:
    /// The bar's height in the canvas, in points.
    static constexpr double kHeight = 18;

    explicit QVTimebarView(const ui::Rect& frame = ui::Rect());
    ~QVTimebarView() override;

    /// Not owned: playback is asked of and handed to this canvas module.
    void setCanvasModule(QVCanvasModule* canvas) { _canvasModule = canvas; }
    QVCanvasModule* canvasModule() const { return _canvasModule; }

    KWTimeRange getDisplayRange() override;
    KWTimeRange getActiveRange() override;
    CMTime getCurrentTime() override;
    void setCurrentTime(const CMTime& time) override;
    KWTimeRange getPlayRange() override;
    void setPlayRange(const KWTimeRange& range) override;
    /// A play-range-only scene range step under the name's text.
    void addPlayRangeToUndo(const KWString& undoName) override;
    bool movePlayHeadWithPlayRange() override { return true; }
    CMTime getSecondsPerPixel() override;
    double getPixelsPerSecond() override;
    bool isPlaying() override;
    void setDidPreroll(bool didPreroll) override;
    void play() override;
    void pause() override;
    /// The base's targets, then each project marker's start, and a standard
    /// marker's last frame too when it lasts more than a frame, in the
    /// marker's light colour.
    void findSnaps() override;

    /// The bounds inset on each side by the in handle's width less 3.
    ui::Rect controlBounds() const override;
    /// 15 points wide, centred on the time's backing-aligned x.
    ui::Rect playHeadRect() override;
    /// The well in the canvas; outside it, a grey field round the play range.
    void drawBackground(ui::Painter& painter, const ui::Rect& rect) override;
    /// Outside the canvas, the top line and the two end lines.
    void drawMidground(ui::Painter& painter, const ui::Rect& rect) override;

    /// The mark's width.
    static constexpr double kPlayheadRectWidth = 15;
    /// The well leaves this much on each side.
    static constexpr double kPlayRangeMargin = 8;

private:
    QVScene* scene();

    QVCanvasModule* _canvasModule = nullptr;
};
