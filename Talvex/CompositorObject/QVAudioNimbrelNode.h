#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioPeakFold.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <nimbrel/core/NBNode.h>

#include <memory>

/// The image-graph node of an audio node's waveform picture: one vertical
/// line per column and channel over its domain, the left (or only) channel
/// in the upper half and the right channel in the lower half of a stereo
/// waveform. The GL path draws the lines; the CPU path gives transparent
/// tiles.
///
/// The node holds its waveform buffer (shared and never changed), so the
/// picture stays valid however the audio node rebuilds its own.
class QV_EXPORT QVAudioNimbrelNode : public NBNode {
public:
    /// The lines take the interface's waveform colour (sRGB 229, 229, 103,
    /// alpha 0.8) in `colorSpace` (sRGB when null).
    explicit QVAudioNimbrelNode(const KWColorSpaceHandle& colorSpace);
    ~QVAudioNimbrelNode() override;

    void setWaveform(std::shared_ptr<const QVAudioWaveformData> waveform) { _waveform = std::move(waveform); }
    const std::shared_ptr<const QVAudioWaveformData>& getWaveform() const { return _waveform; }
    const float* getLineColor() const { return _color; }

    /// Stores the domain and drops cached results.
    void SetDOD(NBRect rect);
    /// The domain set by the creator.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// Accepts nothing: 0.
    int SetParameter(int index, float x, float y, float z, float w) override;
    /// Transparent black.
    int RenderTile(NBTile* tile) override;
    /// Clears the page and draws the waveform into it.
    int RenderPage(NBPage* page) override;
    const char* GetClassName() const override { return "QVAudioNimbrelNode"; }

    /// The segments the page of `columns` columns draws, in the 0 … 256
    /// space of the picture: (x, y1, y2) per line, channel 0 first. What
    /// drawWaveform sends to GL, for tests.
    struct Segment {
        int x;
        int y1;
        int y2;
    };
    std::vector<Segment> segments(int columns) const;

private:
    void drawWaveform(int columns) const;

    std::shared_ptr<const QVAudioWaveformData> _waveform;
    NBRect _dod;
    float _color[4] = {};
};
