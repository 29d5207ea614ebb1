#pragma once

// What the host and plexa-fxhost agree on beyond the records themselves:
// the protocol version of the hand-shake, the parameter state sent with a
// render, and the tiles of shared memory a render reads and fills.

#include <extenda/ADNRemoteChannel.h>
#include <extenda/ExtendaExport.h>
#include <extenda/FxTypes.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace adnfxhost {

/// The version both sides speak; the hand-shake refuses any other.
inline constexpr std::uint32_t kProtocolVersion = 1;
/// The most frames a plug-in may ask to have scheduled for one render.
inline constexpr std::uint32_t kMaxScheduledFrames = 4096;

/// The text of error 16 (no plug-in object for a session).
EXTENDA_EXPORT std::string unknownSessionText(std::uint64_t session);

/// The host's capabilities the plug-in process takes at its start.
struct EXTENDA_EXPORT HostCapabilities {
    std::string hostID;
    std::uint32_t hostVersion = 0;
    std::map<std::string, double> hostProperties;
    void write(ADNRemoteMessage& message) const;
    bool read(ADNRemoteMessage& message);
};

/// One parameter's value at the render's time, as its getter answers it.
enum class ValueKind : std::uint8_t { floating = 1, integer, boolean, rgb, rgba, xy, angle };
struct ParameterValue {
    ValueKind kind = ValueKind::floating;
    double values[4] = {};
};
/// The values of the parameters a plug-in declared, at one time: the
/// plug-in process answers the plug-in's getters from it during a render.
struct EXTENDA_EXPORT ParameterState {
    FxTime time{};
    std::map<std::uint32_t, ParameterValue> values;
    void write(ADNRemoteMessage& message) const;
    bool read(ADNRemoteMessage& message);
    /// The number of values of a kind (1 to 4).
    static int count(ValueKind kind);
};

/// The working colour space's matrices and primaries the host sends each
/// session (when it is made, restarted, and when they change): the
/// plug-in process answers the colour-gamut calls from them.
struct EXTENDA_EXPORT ColorGamut {
    FxMatrix44 rgbToYCbCr;
    FxMatrix44 yCbCrToRGB;
    std::uint32_t primaries = 0;
    void write(ADNRemoteMessage& message) const;
    /// False unless every value is finite, each matrix's fourth row and
    /// column are those of the identity and the primaries are 0 or 1.
    bool read(ADNRemoteMessage& message);
    bool operator==(const ColorGamut& other) const;
};

/// The host's answer to a plug-in's question about one light: success,
/// the error, and, when the plug-in gave a record, what goes into it (the
/// record's time stays the plug-in's own).
struct EXTENDA_EXPORT LightInfoReply {
    bool ok = false;
    std::int32_t code = 0;
    std::string description;
    FxLightInfo info;
    void write(ADNRemoteMessage& message, bool hasRecord) const;
    /// False unless the reply is exactly that: a failure with a known code
    /// and a short description, or a success with no error and, for a
    /// record, a time kind of 1 or 2, a light kind of 0 to 3 and finite
    /// values.
    bool read(ADNRemoteMessage& message, bool hasRecord);
};
/// The host's answer to a plug-in's keyframe query: success, the error,
/// and the count (channel and keyframe counts) or the record's values
/// (keyframe information; its time as a frame number, written into the
/// plug-in's own record in its process).
struct EXTENDA_EXPORT KeyframeReply {
    enum class Query { channelCount, keyframeCount, keyframeInfo };
    bool ok = false;
    std::int32_t code = 0;
    std::string description;
    std::uint64_t count = 0;
    FxKeyframeInfo info;
    void write(ADNRemoteMessage& message, Query query) const;
    /// False unless the reply is exactly that: a failure with a known code
    /// and a short description, or a success with no error, and then the
    /// count or a record of time kind 1 or 2, a known interpolation and
    /// finite values. An error record (error 16: the host knows no
    /// instance for the session) reads as a failure with its code and text,
    /// a count of 0 and the empty record.
    bool read(ADNRemoteMessage& message, Query query);
};
/// The most channels or keyframes a count may give.
inline constexpr std::uint64_t kMaxKeyframeCount = std::uint64_t(1) << 32;
/// The longest error description a reply may carry.
inline constexpr std::size_t kMaxDescription = 1024;

/// A bitmap in shared memory: its description travels in the record, its
/// pixels in the memory file that comes with it.
struct EXTENDA_EXPORT TileInfo {
    FxImageInfo info;
    FxRect bounds;
    std::int64_t rowBytes = 0;
    void write(ADNRemoteMessage& message) const;
    bool read(ADNRemoteMessage& message);
    /// Bytes a pixel takes at the tile's depth (0 for an unknown depth).
    std::int64_t bytesPerPixel() const;
    /// The bytes the tile spans, or −1 when its description is not sound
    /// (unknown depth, no area, rows shorter than a row of pixels, past the
    /// bitmap limit).
    std::int64_t byteSize() const;
};

/// The most bytes a tile spans (2 GiB).
inline constexpr std::int64_t kMaxTileBytes = std::int64_t(1) << 31;

/// A memory file of `size` bytes that neither side can shrink or grow
/// (sealed), or −1.
EXTENDA_EXPORT int makeSealedMemory(std::size_t size, const char* name);
/// Whether `fd` is a memory file sealed against shrinking of at least
/// `size` bytes: only then is mapping it safe.
EXTENDA_EXPORT bool isSealedMemoryOfSize(int fd, std::int64_t size);

/// A shared mapping of a memory file, unmapped with the object.
class EXTENDA_EXPORT Mapping {
public:
    Mapping() = default;
    Mapping(int fd, std::size_t size);
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
    void* data() const { return _data; }
    std::size_t size() const { return _size; }
    explicit operator bool() const { return _data != nullptr; }

private:
    void* _data = nullptr;
    std::size_t _size = 0;
};

} // namespace adnfxhost
