#pragma once

#include <Talvex/UI/QVTimelineRow.h>

#include <cstdint>

/// A row of the audio timeline: its bars show the waveform of their track
/// in chunks, drawn from each chunk's true start and clipped to the bar;
/// audio bars show no name here, and bars lower than 24 points no waveform.
class QV_EXPORT QVTimelineRowAudio : public QVTimelineRow {
public:
    static constexpr double kMinWaveformBarHeight = 24;

    using QVTimelineRow::QVTimelineRow;
    ~QVTimelineRowAudio() override;

    void drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& clipRect,
                       const ui::Rect& barRect, double pixelsPerSecond, CMTime secondsPerPixel) override;
    /// Redraws this row's bars of the track.
    void audioImageReady(std::uint32_t trackID);
};
