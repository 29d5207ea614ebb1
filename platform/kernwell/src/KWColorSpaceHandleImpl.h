#pragma once

// Private: the lcms2-backed state behind KWColorSpaceHandle.

#include <kernwell/KWColorSpaceHandle.h>

#include <lcms2.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class KWColorSpaceHandleImpl : public std::enable_shared_from_this<KWColorSpaceHandleImpl> {
public:
    /// Takes ownership of the profile.
    KWColorSpaceHandleImpl(cmsHPROFILE profile, int cacheID);
    ~KWColorSpaceHandleImpl();
    KWColorSpaceHandleImpl(const KWColorSpaceHandleImpl&) = delete;
    KWColorSpaceHandleImpl& operator=(const KWColorSpaceHandleImpl&) = delete;

    KWColorSpaceHandle::Model model() const { return _model; }
    int cacheID() const { return _cacheID; }
    const std::vector<unsigned char>& iccBytes() const { return _iccBytes; }
    KWString name() const;

    /// Converts one colour from this space into destination: `in` holds this
    /// space's components (3 or 1), `out` receives the destination's. Float
    /// transforms are built on first use per destination and kept.
    /// @throws KWUnsupportedOperationException when either model is not RGB or grey
    ///         or lcms cannot build the transform.
    void convert(const float* in, float* out, const KWColorSpaceHandleImpl& destination) const;

    /// True when the two profiles carry the same data (header date and
    /// profile ID aside).
    bool hasSameProfileAs(const KWColorSpaceHandleImpl& other) const;

private:
    struct Transform {
        std::weak_ptr<const KWColorSpaceHandleImpl> destination;
        cmsHTRANSFORM transform = nullptr;
    };

    cmsHTRANSFORM transformTo(const KWColorSpaceHandleImpl& destination) const;

    cmsHPROFILE _profile;
    int _cacheID;
    KWColorSpaceHandle::Model _model;
    std::vector<unsigned char> _iccBytes;
    mutable std::mutex _transformsLock;
    // Keyed by the destination's address; the weak reference tells a live
    // destination from a new one that reuses a freed address.
    mutable std::map<const KWColorSpaceHandleImpl*, Transform> _transforms;
};
