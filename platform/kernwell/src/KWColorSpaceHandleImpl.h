#pragma once

// Private: the lcms2-backed state behind KWColorSpaceHandle.

#include <kernwell/KWColorSpaceHandle.h>

#include <lcms2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class KWColorSpaceHandleImpl : public std::enable_shared_from_this<KWColorSpaceHandleImpl> {
public:
    /// Takes ownership of the profile. `bytes` are the profile's serialised
    /// form when the caller has them (a profile read from memory); otherwise
    /// the profile is serialised here.
    KWColorSpaceHandleImpl(cmsHPROFILE profile, int cacheID, std::vector<unsigned char> bytes = {});
    ~KWColorSpaceHandleImpl();
    KWColorSpaceHandleImpl(const KWColorSpaceHandleImpl&) = delete;
    KWColorSpaceHandleImpl& operator=(const KWColorSpaceHandleImpl&) = delete;

    KWColorSpaceHandle::Model model() const { return _model; }
    int cacheID() const { return _cacheID; }
    const std::vector<unsigned char>& iccBytes() const { return _iccBytes; }
    KWString name() const;
    const KWHash128& md5() const { return _md5; }
    /// The MD5 of profile bytes, with the header's creation date and profile
    /// ID taken as zero.
    static KWHash128 digestOf(const std::vector<unsigned char>& bytes);

    /// The colour-space cache identifier found for this space by comparing
    /// profiles, kept once known; kNotIdentified before the first search.
    static constexpr int kNotIdentified = -2;
    int identifiedID() const { return _identifiedID.load(std::memory_order_acquire); }
    void setIdentifiedID(int id) const { _identifiedID.store(id, std::memory_order_release); }

    /// The luminance of unit red, green and blue from the profile's colorant
    /// tags, taken back from the profile connection space's D50 to the
    /// profile's own white through its chromatic-adaptation tag when it has
    /// one, and scaled to add up to 1. False for a profile without colorants.
    bool colorantLuminance(double out[3]) const;

    /// Converts one colour from this space into destination: `in` holds this
    /// space's components (3 or 1), `out` receives the destination's. Float
    /// transforms are built on first use per destination and kept.
    /// @throws KWUnsupportedOperationException when either model is not RGB or grey
    ///         or lcms cannot build the transform.
    void convert(const float* in, float* out, const KWColorSpaceHandleImpl& destination) const;

    /// True when the two profiles carry the same data (header date and
    /// profile ID aside).
    bool hasSameProfileAs(const KWColorSpaceHandleImpl& other) const;

    /// The lcms profile; read it only under profileLock (lcms loads tags
    /// on first read).
    cmsHPROFILE profile() const { return _profile; }
    std::mutex& profileLock() const { return _profileLock; }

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
    KWHash128 _md5;
    mutable std::atomic<int> _identifiedID{kNotIdentified};
    mutable std::mutex _transformsLock;
    mutable std::mutex _profileLock;
    // Keyed by the destination's address; the weak reference tells a live
    // destination from a new one that reuses a freed address.
    mutable std::map<const KWColorSpaceHandleImpl*, Transform> _transforms;
};
