#include "ADNFxHostProtocol.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace adnfxhost {

std::string unknownSessionText(std::uint64_t session)
{
    return "Unable to find plugin for sessionID " + std::to_string(session);
}

void HostCapabilities::write(ADNRemoteMessage& message) const
{
    message.putString(hostID);
    message.put(hostVersion);
    message.put(static_cast<std::uint32_t>(hostProperties.size()));
    for (const auto& [key, value] : hostProperties) {
        message.putString(key);
        message.put(value);
    }
    // The pixel-format attributes of a GL context: none.
    message.put(std::uint32_t(0));
}

bool HostCapabilities::read(ADNRemoteMessage& message)
{
    std::uint32_t count = 0, attributes = 0;
    if (!message.getString(hostID) || !message.get(hostVersion) || !message.get(count))
        return false;
    // Each property takes at least its length and value.
    if (count > message.bytes().size() / 12)
        return false;
    hostProperties.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        double value = 0;
        if (!message.getString(key) || !message.get(value))
            return false;
        hostProperties[key] = value;
    }
    return message.get(attributes) && attributes == 0;
}

int ParameterState::count(ValueKind kind)
{
    switch (kind) {
    case ValueKind::rgb: return 3;
    case ValueKind::rgba: return 4;
    case ValueKind::xy: return 2;
    default: return 1;
    }
}

void ParameterState::write(ADNRemoteMessage& message) const
{
    message.put(time.frame);
    message.put(static_cast<std::uint32_t>(values.size()));
    for (const auto& [id, value] : values) {
        message.put(id);
        message.put(static_cast<std::uint8_t>(value.kind));
        for (int i = 0; i < count(value.kind); ++i)
            message.put(value.values[i]);
    }
}

bool ParameterState::read(ADNRemoteMessage& message)
{
    std::uint32_t size = 0;
    if (!message.get(time.frame) || !message.get(size) || size > message.bytes().size() / 13)
        return false;
    values.clear();
    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint32_t id = 0;
        std::uint8_t kind = 0;
        if (!message.get(id) || !message.get(kind) || kind < 1 || kind > 7)
            return false;
        ParameterValue value;
        value.kind = static_cast<ValueKind>(kind);
        for (int c = 0; c < count(value.kind); ++c)
            if (!message.get(value.values[c]))
                return false;
        values[id] = value;
    }
    return true;
}

namespace {

void putMatrix(ADNRemoteMessage& message, const FxMatrix44& m)
{
    for (const auto& row : m.m)
        for (double v : row)
            message.put(v);
}

/// A colour matrix: finite, its fourth row and column the identity's.
bool getColorMatrix(ADNRemoteMessage& message, FxMatrix44& m)
{
    for (auto& row : m.m)
        for (double& v : row)
            if (!message.get(v) || !std::isfinite(v))
                return false;
    for (int i = 0; i < 3; ++i)
        if (m.m[3][i] != 0.0 || m.m[i][3] != 0.0)
            return false;
    return m.m[3][3] == 1.0;
}

template <class T, std::size_t N>
bool getFinite(ADNRemoteMessage& message, T (&values)[N])
{
    for (T& v : values)
        if (!message.get(v) || !std::isfinite(v))
            return false;
    return true;
}

bool getPoint(ADNRemoteMessage& message, FxPoint3D& p)
{
    double v[3];
    if (!getFinite(message, v))
        return false;
    p = {v[0], v[1], v[2]};
    return true;
}

} // namespace

void ColorGamut::write(ADNRemoteMessage& message) const
{
    putMatrix(message, rgbToYCbCr);
    putMatrix(message, yCbCrToRGB);
    message.put(primaries);
}

bool ColorGamut::read(ADNRemoteMessage& message)
{
    ColorGamut read;
    if (!getColorMatrix(message, read.rgbToYCbCr) || !getColorMatrix(message, read.yCbCrToRGB) ||
        !message.get(read.primaries) || read.primaries > 1)
        return false;
    *this = read;
    return true;
}

bool ColorGamut::operator==(const ColorGamut& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (rgbToYCbCr.m[r][c] != other.rgbToYCbCr.m[r][c] || yCbCrToRGB.m[r][c] != other.yCbCrToRGB.m[r][c])
                return false;
    return primaries == other.primaries;
}

void LightInfoReply::write(ADNRemoteMessage& message, bool hasRecord) const
{
    message.put(ok);
    message.put(code);
    message.putString(description.substr(0, kMaxDescription));
    if (!ok || !hasRecord)
        return;
    message.put(info.timeKind);
    message.put(info.kind);
    for (float v : info.color)
        message.put(v);
    message.put(info.intensity);
    for (float v : info.attenuation)
        message.put(v);
    message.put(info.castsShadows);
    message.put(info.spotAngle);
    message.put(info.spotPenumbra);
    for (const FxPoint3D& p : {info.position, info.direction}) {
        message.put(p.x);
        message.put(p.y);
        message.put(p.z);
    }
}

bool LightInfoReply::read(ADNRemoteMessage& message, bool hasRecord)
{
    LightInfoReply read;
    if (!message.get(read.ok) || !message.get(read.code) || !message.getString(read.description) ||
        read.description.size() > kMaxDescription)
        return false;
    if (!read.ok) {
        // The errors a light query gives.
        if (read.code != kExtendaError_Unsupported && read.code != kExtendaError_InvalidParameter &&
            read.code != kExtendaError_NotInPlugInWindow)
            return false;
    } else if (read.code != 0 || !read.description.empty()) {
        return false;
    } else if (hasRecord) {
        FxLightInfo& i = read.info;
        float intensity[1], spot[2];
        if (!message.get(i.timeKind) || (i.timeKind != 1 && i.timeKind != 2) || !message.get(i.kind) ||
            i.kind > FxLightInfo::kSpot || !getFinite(message, i.color) || !getFinite(message, intensity) ||
            !getFinite(message, i.attenuation) || !message.get(i.castsShadows) || !getFinite(message, spot) ||
            !getPoint(message, i.position) || !getPoint(message, i.direction))
            return false;
        i.intensity = intensity[0];
        i.spotAngle = spot[0];
        i.spotPenumbra = spot[1];
    }
    if (!message.atEnd())
        return false;
    *this = std::move(read);
    return true;
}

void KeyframeReply::write(ADNRemoteMessage& message, Query query) const
{
    message.put(ok);
    message.put(code);
    message.putString(description.substr(0, kMaxDescription));
    if (query != Query::keyframeInfo) {
        message.put(count);
        return;
    }
    message.put(info.timeKind);
    message.put(info.time.frame);
    message.put(info.value);
    message.put(info.interpolation);
}

namespace {

/// The errors a keyframe query gives.
bool isKeyframeError(std::int32_t code)
{
    switch (code) {
    case kExtendaError_Unsupported:
    case kExtendaError_InvalidParameter:
    case kExtendaError_InvalidKeyframe:
    case kExtendaError_InvalidChannel:
    case kExtendaError_UnknownSession: return true;
    default: return false;
    }
}

} // namespace

bool KeyframeReply::read(ADNRemoteMessage& message, Query query)
{
    KeyframeReply read;
    if (message.hasError()) {
        // The host found no instance for the session.
        if (message.errorCode() != kExtendaError_UnknownSession || message.errorText().size() > kMaxDescription ||
            !message.bytes().empty())
            return false;
        read.code = message.errorCode();
        read.description = message.errorText();
        *this = std::move(read);
        return true;
    }
    if (!message.get(read.ok) || !message.get(read.code) || !message.getString(read.description) ||
        read.description.size() > kMaxDescription)
        return false;
    if (read.ok ? read.code != 0 || !read.description.empty() : !isKeyframeError(read.code))
        return false;
    if (query != Query::keyframeInfo) {
        if (!message.get(read.count) || read.count > kMaxKeyframeCount || (!read.ok && read.count != 0))
            return false;
    } else {
        FxKeyframeInfo& i = read.info;
        if (!message.get(i.timeKind) || (i.timeKind != 1 && i.timeKind != 2) || !message.get(i.time.frame) ||
            !std::isfinite(i.time.frame) || !message.get(i.value) || !std::isfinite(i.value) ||
            !message.get(i.interpolation) || i.interpolation > FxKeyframeInfo::kBezier)
            return false;
    }
    if (!message.atEnd())
        return false;
    *this = std::move(read);
    return true;
}

void TileInfo::write(ADNRemoteMessage& message) const
{
    message.put(info.width);
    message.put(info.height);
    message.put(info.depth);
    message.put(info.field);
    message.put(info.origin);
    message.put(info.pixelAspect);
    message.put(info.premultiplied);
    message.put(bounds.left);
    message.put(bounds.bottom);
    message.put(bounds.right);
    message.put(bounds.top);
    message.put(rowBytes);
}

bool TileInfo::read(ADNRemoteMessage& message)
{
    return message.get(info.width) && message.get(info.height) && message.get(info.depth) &&
           message.get(info.field) && message.get(info.origin) && message.get(info.pixelAspect) &&
           message.get(info.premultiplied) && message.get(bounds.left) && message.get(bounds.bottom) &&
           message.get(bounds.right) && message.get(bounds.top) && message.get(rowBytes);
}

std::int64_t TileInfo::bytesPerPixel() const
{
    switch (info.depth) {
    case FxImageInfo::kDepth8: return 4;
    case FxImageInfo::kDepth16: return 8;
    case FxImageInfo::kDepth32Float: return 16;
    default: return 0;
    }
}

std::int64_t TileInfo::byteSize() const
{
    const std::int64_t pixel = bytesPerPixel();
    if (pixel == 0 || info.width <= 0 || info.height <= 0 || rowBytes <= 0 || rowBytes > kMaxTileBytes)
        return -1;
    if (rowBytes / pixel < info.width)
        return -1;
    const std::int64_t total = rowBytes * std::int64_t(info.height);
    return total > kMaxTileBytes ? -1 : total;
}

int makeSealedMemory(std::size_t size, const char* name)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isSealedMemoryOfSize(int fd, std::int64_t size)
{
    struct stat facts {};
    if (fd < 0 || ::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < size)
        return false;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & F_SEAL_SHRINK);
}

Mapping::Mapping(int fd, std::size_t size)
{
    void* data = size ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0) : MAP_FAILED;
    if (data != MAP_FAILED) {
        _data = data;
        _size = size;
    }
}

Mapping::Mapping(Mapping&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0))
{
}

Mapping& Mapping::operator=(Mapping&& other) noexcept
{
    if (this != &other) {
        if (_data)
            ::munmap(_data, _size);
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

Mapping::~Mapping()
{
    if (_data)
        ::munmap(_data, _size);
}

} // namespace adnfxhost
