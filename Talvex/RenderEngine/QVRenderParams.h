#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>

#include <cstring>
#include <map>

class KWHashWriteStream;
class VxCamera;

/// What a render request asks for: the render state (time, resolution, pixel
/// aspect, transform parts), the camera to render through and the quality
/// switches. Copied freely into render jobs and read by every scene node
/// while the scene builds its render graph. Its 128-bit hash, computed lazily
/// and kept until a hashed field changes, keys the render cache.
///
/// A value belongs to one thread at a time; the shared record and the
/// cameras are shared between copies by atomic reference counts.
class QV_EXPORT QVRenderParams {
public:
    /// The record every copy of one params value shares: the named extra
    /// parameters.
    class QV_EXPORT SharedInfo : public KWShared {
    public:
        struct NameLess {
            bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
        };
        ~SharedInfo() override;

        /// Extra parameters by name (not owned).
        std::map<const char*, void*, NameLess> parameters;
    };

    QVRenderParams();
    explicit QVRenderParams(const QVRenderState& s);
    /// Copies every field; the copy's hashes start at zero, and the shared
    /// record and cameras are shared.
    QVRenderParams(const QVRenderParams& other);
    QVRenderParams& operator=(const QVRenderParams& other);
    ~QVRenderParams();

    /// The render state; always the first member.
    QVRenderState state;

    /// Assigns the state and forgets the hashes.
    void setState(const QVRenderState& s);
    QVRenderState& getRenderState() { return state; }
    const QVRenderState& getRenderState() const { return state; }
    const CMTime& getTime() const { return state.time; }

    bool isPlaying() const { return _isPlaying; }
    void setIsPlaying(bool playing) { _isPlaying = playing; }

    /// The camera to render through; setting it forgets the hashes.
    const KWPtr<VxCamera>& getCamera() const { return _camera; }
    void setCamera(const KWPtr<VxCamera>& camera);
    /// The scene's active camera when it differs from the render camera;
    /// setting it forgets the hashes.
    const KWPtr<VxCamera>& getActiveCamera() const { return _activeCamera; }
    void setActiveCamera(const KWPtr<VxCamera>& camera);

    // Lighting switch and render quality (read by the scene objects).
    bool getShowLighting() const { return _showLighting; }
    void setShowLighting(bool on);
    /// Render quality level: 0 draft, 2 normal (the default), 6 best.
    int getRenderQuality() const { return _renderQuality; }
    void setRenderQuality(int quality);

    bool getShowShadows() const { return _showShadows; }
    void setShowShadows(bool on);
    bool getShowDepthOfField() const { return _showDepthOfField; }
    void setShowDepthOfField(bool on);
    bool getDisplay3DGrid() const { return _display3DGrid; }
    void setDisplay3DGrid(bool on);
    bool getShadows() const { return _showShadows; }
    void setShadows(bool on) { setShowShadows(on); }
    bool getDepthOfField() const { return _showDepthOfField; }
    void setDepthOfField(bool on) { setShowDepthOfField(on); }
    bool getShow3DGrid() const { return _display3DGrid; }
    void setShow3DGrid(bool on) { setDisplay3DGrid(on); }

    /// The hash of all parameters, the time included; computed on first use
    /// and kept until a hashed field changes.
    const KWHash128& getHash() const;
    /// The hash of all parameters but the time.
    const KWHash128& getHashWithoutTime() const;
    void calcHash(KWHashWriteStream& stream) const;
    void calcHashWithoutTime(KWHashWriteStream& stream) const;
    /// Forgets both hashes.
    void clearHashes();
    /// The cached hashes as they stand (zero when not computed).
    const KWHash128& getCachedHashWithTime() const { return _hash; }
    const KWHash128& getCachedHashWithoutTime() const { return _hashWithoutTime; }
    void setCachedHashes(const KWHash128& withTime, const KWHash128& withoutTime)
    {
        _hash = withTime;
        _hashWithoutTime = withoutTime;
    }
    void clearCachedHashes() { clearHashes(); }

    const KWPtr<SharedInfo>& getSharedInfo() const { return _sharedInfo; }
    /// The extra parameter stored under name, or null. Throws
    /// KWNullPointerException when the params have no shared record.
    void* getParameter(const char* name) const;

private:
    bool _isPlaying = false;
    mutable KWHash128 _hash;
    mutable KWHash128 _hashWithoutTime;
    bool _showShadows = true;
    bool _showLighting = true;
    int _renderQuality = 2;
    bool _showDepthOfField = false;
    KWPtr<SharedInfo> _sharedInfo;
    KWPtr<VxCamera> _camera;
    KWPtr<VxCamera> _activeCamera;
    bool _display3DGrid = true;
};
