#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVSceneNode;

/// What one render asks of the nodes it draws: the time first, then the
/// switches that shape transforms. A plain value, copied freely.
class QV_EXPORT QVRenderState {
public:
    QVRenderState() = default;
    explicit QVRenderState(const CMTime& time) : _time(time) {}

    const CMTime& getTime() const { return _time; }
    void setTime(const CMTime& time) { _time = time; }

    /// The pixel aspect ratio of the render (1 by default).
    double getPixelAspectRatio() const { return _pixelAspectRatio; }
    void setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }
    /// Transforms relative to the parent only (off by default).
    bool getLocalOnly() const { return _localOnly; }
    void setLocalOnly(bool on) { _localOnly = on; }
    /// A node whose own transform counts as identity (null by default).
    const QVSceneNode* getLocalOriginNode() const { return _localOriginNode; }
    void setLocalOriginNode(const QVSceneNode* node) { _localOriginNode = node; }
    /// Groups add their flatten transform (on by default).
    bool getIncludeFlattenTransform() const { return _flattenTransform; }
    void setIncludeFlattenTransform(bool on) { _flattenTransform = on; }
    /// Leave the pixel-aspect correction out (off by default).
    bool getIgnorePixelAspect() const { return _ignorePixelAspect; }
    void setIgnorePixelAspect(bool on) { _ignorePixelAspect = on; }
    /// Include four-corner distortion (off by default).
    bool getFourCorner() const { return _fourCorner; }
    void setFourCorner(bool on) { _fourCorner = on; }
    /// Which transform parts count (pivot, rotation, scale, shear,
    /// translation; three axes each): 0x3fff by default.
    std::uint32_t getComponentMask() const { return _componentMask; }
    void setComponentMask(std::uint32_t mask) { _componentMask = mask; }
    /// A 360 render (off by default).
    bool get360() const { return _is360; }
    void set360(bool on) { _is360 = on; }

private:
    CMTime _time = kCMTimeZero;
    double _pixelAspectRatio = 1.0;
    bool _localOnly = false;
    const QVSceneNode* _localOriginNode = nullptr;
    bool _flattenTransform = true;
    bool _ignorePixelAspect = false;
    bool _fourCorner = false;
    std::uint32_t _componentMask = 0x3fff;
    bool _is360 = false;
};
