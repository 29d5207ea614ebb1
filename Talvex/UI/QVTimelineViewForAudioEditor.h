#pragma once

#include <Talvex/UI/QVTimelineView.h>

class QVSceneNode;

/// The audio editor's timeline: one row showing the single selected audio
/// track of the scene (the master track when none is selected) as a bar in
/// the track's own time: the display range and the current time are the
/// timing coordinator's moved by the track's time offset. A press on the
/// bar's body slips the audio inside it, the ends trim the track; the
/// master track is drawn but cannot be pressed. Two selected tracks show
/// nothing. No box or range selection, and no selection of its own.
///
/// Main thread only.
class QV_EXPORT QVTimelineViewForAudioEditor : public QVTimelineView {
public:
    explicit QVTimelineViewForAudioEditor(const ui::Rect& frame = ui::Rect());
    ~QVTimelineViewForAudioEditor() override;

    /// The first top-level audio layer of the scene, or null.
    QVSceneNode* audioLayer() const;
    int numberOfRows() const override;
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override;
    QVChannelObjectRoot* rootAtRow(int row) const override;

    const KWTimeRange* getSceneRange() const override;
    KWTimeRange getDisplayRange() const override;
    CMTime getCurrentTime() const override;
    CMTime getSecondsPerPixel() const override;
    double getPixelsPerSecond() const override;
    void setCurrentTime(const CMTime& time) override;
    std::uint32_t getFrameChangedDone() const override;
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override;
    QVChannelFolder* folderFilter(QVChannelBase* channel) const override;
    std::shared_ptr<QVTimelineRow> allocRow(unsigned row) override;
    void clearSelection() override {}
    void notifyOthersOfSelectionChange() override {}
    /// The base's drag step with the point shifted by the row's start
    /// offset, so that its delta counts in the coordinator's time.
    void dragRoots(ui::Point location, std::uint32_t flags) override;
    void drawBackground(ui::Painter& painter, const ui::Rect& rect) override;

private:
    /// The time offset of the row's root, or zero.
    CMTime rootOffset() const;

    mutable KWTimeRange _displayRange;
    mutable CMTime _currentTime = kCMTimeZero;
    mutable KWTimeRange _totalRange;
};
