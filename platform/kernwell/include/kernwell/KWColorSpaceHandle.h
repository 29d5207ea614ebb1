#pragma once

#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <memory>
#include <vector>

class KWColorSpaceHandleImpl;

/// A shared reference to a colour space (an ICC profile).
///
/// Copies refer to the same space; the profile is freed with the last copy.
/// The spaces of KWColorSpaceCache are the exception: the cache keeps them
/// for the life of the process, and handles to them are not counted
/// (getImpl().use_count() is 0), so copying one updates no shared count.
/// A default-constructed handle is null: it names no colour space, and
/// converting colours from or into it throws KWNullPointerException.
///
/// Handles are safe to copy and use from any thread.
class KW_EXPORT KWColorSpaceHandle {
public:
    /// How many components a colour of the space has and what they mean.
    enum Model {
        kModelRGB,   ///< red, green, blue
        kModelGray,  ///< one grey level
        kModelOther, ///< anything else (CMYK, Lab ...): not convertible here
    };

    // Copies, moves and destruction are the shared pointer's own, inline:
    // render code passes handles around per pulled source.
    KWColorSpaceHandle() noexcept = default;
    explicit KWColorSpaceHandle(std::shared_ptr<KWColorSpaceHandleImpl> impl);
    KWColorSpaceHandle(const KWColorSpaceHandle& other) noexcept = default;
    KWColorSpaceHandle(KWColorSpaceHandle&& other) noexcept = default;
    KWColorSpaceHandle& operator=(const KWColorSpaceHandle& other) noexcept = default;
    KWColorSpaceHandle& operator=(KWColorSpaceHandle&& other) noexcept = default;
    ~KWColorSpaceHandle() = default;

    bool isNull() const { return !_impl; }
    explicit operator bool() const { return static_cast<bool>(_impl); }

    /// The model of the space; kModelOther for a null handle.
    Model getModel() const;
    /// 3 for RGB, 1 for grey, 0 otherwise.
    int getNumberOfComponents() const;
    /// The colour-space cache identifier this space was made for (1 to 10),
    /// or 0 when the space did not come from the cache.
    int getColorSpaceID() const;
    /// The profile's description; empty for a null handle.
    KWString getName() const;
    /// The ICC profile bytes; empty for a null handle. A space made from
    /// profile bytes gives back exactly those bytes.
    std::vector<unsigned char> getICCProfile() const;

    /// The MD5 digest of the ICC profile bytes, as a 128-bit hash whose
    /// getString is the usual 32-digit MD5 text. Render and texture cache keys
    /// carry it. The header's creation date and profile ID are taken as zero,
    /// so two builds of one profile (which differ only there, see
    /// isSameColorSpace) have the same digest, and the digest of a cache space
    /// is the same in every run. A null handle gives the MD5 of no bytes
    /// (D41D8CD98F00B204E9800998ECF8427E).
    KWHash128 getMD5() const;

    /// A colour space made from ICC profile bytes; a null handle when the bytes
    /// are not a usable RGB or grey profile.
    static KWColorSpaceHandle createFromICCProfile(const void* data, std::size_t size);

    /// True when both handles name the same colour space: the same profile
    /// object, or profiles whose bytes are equal apart from their creation
    /// date and profile ID. Two null handles are the same; a null handle and
    /// a space are not.
    static bool isSameColorSpace(const KWColorSpaceHandle& a, const KWColorSpaceHandle& b)
    {
        return a._impl == b._impl || haveSameProfile(a, b);
    }

    /// The implementation, for the colour code of this library.
    const std::shared_ptr<KWColorSpaceHandleImpl>& getImpl() const { return _impl; }

private:
    /// isSameColorSpace for handles on different profile objects.
    static bool haveSameProfile(const KWColorSpaceHandle& a, const KWColorSpaceHandle& b);

    std::shared_ptr<KWColorSpaceHandleImpl> _impl;
};
