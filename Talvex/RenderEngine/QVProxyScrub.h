#pragma once

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/TalvexExport.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <kernwell/KWVector2.h>

#include <functional>

/// Lowers the resolution and quality of the viewer's renders while the user
/// scrubs, so that frames keep up: from the measured render rate against
/// the technology's frame-rate threshold it picks a scale in quarter steps,
/// never rising again while the scrub goes on, and turns the costly quality
/// options off while a reduced scale is in force.
class QV_EXPORT QVProxyScrub {
public:
    /// Reads the rendering technology from the preferences.
    QVProxyScrub();
    /// With a given technology (the preferences are not read, also not by
    /// `ingest`).
    explicit QVProxyScrub(const VxRenderingTechnology& technology);

    /// Updates the state: while `override` is set or `scrubbing` answers
    /// true the scale follows the render rate, otherwise it is back at 1.
    void ingest(double renderRate, const KWVector2<float>& requested, const std::function<bool()>& scrubbing);
    /// The adaptive scale for a rate; the state is not changed.
    KWVector2<float> getScale(float rate, const KWVector2<float>& requested) const;
    KWVector2<float> getScale() const { return _scale; }
    float getScaleX(float x) const;
    float getScaleY(float y) const;
    /// The quarter-step scale for a rate, both components equal.
    KWVector2<float> computeScale(float rate) const;
    void setOverride(bool on) { _override = on; }
    bool couldProxy() const;
    bool shouldProxy() const;
    bool isActive() const { return _active; }

    QVQuality getScrubQuality(QVQuality quality) const;
    QVTextQuality getScrubTextQuality(QVTextQuality quality) const;
    bool getScrubHighQualityResampling(bool on) const;
    bool getScrubShapeAntialiasing(bool on) const;
    bool get3DIntersectionAntialiasing(bool on) const;

private:
    KWVector2<float> _scale{1.0f, 1.0f};
    bool _active = false;
    KWVector2<float> _lastScale{0.0f, 0.0f};
    bool _lastActive = false;
    VxRenderingTechnology _technology;
    bool _override = false;
    bool _fromPreferences = true;
};
