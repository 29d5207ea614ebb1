#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWString.h>

/// The display record of a value channel: what the inspector's slider
/// offers and how the value is shown. Values are stored in the channel's
/// units and shown, less the display offset, multiplied by the display
/// scale, followed by the unit suffix (angles: radians shown as degrees,
/// scale 57.29577951308232, "°"; a plug-in point in pixels from the centre
/// of its frame: offset 0.5, scale the frame's width). Slider ranges are in
/// stored units like the values.
///
/// Records are shared like QVChannelImpl records (one per class, made once);
/// a channel never deletes a record it was given. A channel that changes its
/// own slider range or scale works on a private copy.
class PL_EXPORT QVChannelInfo {
public:
    QVChannelInfo(double sliderMin, double sliderMax, double coarseStep, double fineStep, double displayScale,
                  const KWString& unitSuffix);
    QVChannelInfo(const QVChannelInfo&) = default;
    QVChannelInfo& operator=(const QVChannelInfo&) = default;

    double getSliderMin() const { return _sliderMin; }
    double getSliderMax() const { return _sliderMax; }
    double getCoarseStep() const { return _coarseStep; }
    double getFineStep() const { return _fineStep; }
    double getDisplayScale() const { return _displayScale; }
    /// Stored units; 0 for every record made by a class.
    double getDisplayOffset() const { return _displayOffset; }
    const KWString& getUnitSuffix() const { return _unitSuffix; }

    void setSliderMin(double v) { _sliderMin = v; }
    void setSliderMax(double v) { _sliderMax = v; }
    void setCoarseStep(double v) { _coarseStep = v; }
    void setFineStep(double v) { _fineStep = v; }
    void setDisplayScale(double v) { _displayScale = v; }
    void setDisplayOffset(double v) { _displayOffset = v; }
    void setUnitSuffix(const KWString& suffix) { _unitSuffix = suffix; }

    friend bool operator==(const QVChannelInfo&, const QVChannelInfo&) = default;

private:
    double _sliderMin;
    double _sliderMax;
    double _coarseStep;
    double _fineStep;
    double _displayScale;
    double _displayOffset = 0;
    KWString _unitSuffix;
};
