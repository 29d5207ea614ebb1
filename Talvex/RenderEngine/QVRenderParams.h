#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHash128.h>

/// The parameters of one render request: the render state (whose first field
/// is the time), the two cached hashes (with and without time; zero until
/// computed) and the render switches.
class QV_EXPORT QVRenderParams {
public:
    QVRenderParams() = default;
    explicit QVRenderParams(const QVRenderState& state) : _state(state) {}

    QVRenderState& getRenderState() { return _state; }
    const QVRenderState& getRenderState() const { return _state; }
    const CMTime& getTime() const { return _state.getTime(); }

    const KWHash128& getCachedHashWithTime() const { return _hashWithTime; }
    const KWHash128& getCachedHashWithoutTime() const { return _hashWithoutTime; }
    void setCachedHashes(const KWHash128& withTime, const KWHash128& withoutTime)
    {
        _hashWithTime = withTime;
        _hashWithoutTime = withoutTime;
    }
    /// Forgets both cached hashes (the camera changed).
    void clearCachedHashes()
    {
        _hashWithTime = KWHash128();
        _hashWithoutTime = KWHash128();
    }

    bool getShadows() const { return _shadows; }
    void setShadows(bool on) { _shadows = on; }
    bool getDepthOfField() const { return _depthOfField; }
    void setDepthOfField(bool on) { _depthOfField = on; }
    bool getShow3DGrid() const { return _grid; }
    void setShow3DGrid(bool on) { _grid = on; }

private:
    QVRenderState _state;
    KWHash128 _hashWithTime;
    KWHash128 _hashWithoutTime;
    bool _shadows = true;
    bool _depthOfField = true;
    bool _grid = false;
};
