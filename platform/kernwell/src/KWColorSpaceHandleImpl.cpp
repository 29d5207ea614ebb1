#include "KWColorSpaceHandleImpl.h"

#include <kernwell/KWException.h>

#include <kernwell/KWMD5.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

KWColorSpaceHandle::Model modelOf(cmsHPROFILE profile)
{
    switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData:
        return KWColorSpaceHandle::kModelRGB;
    case cmsSigGrayData:
        return KWColorSpaceHandle::kModelGray;
    default:
        return KWColorSpaceHandle::kModelOther;
    }
}

cmsUInt32Number floatFormatOf(KWColorSpaceHandle::Model model)
{
    return model == KWColorSpaceHandle::kModelRGB ? TYPE_RGB_FLT : TYPE_GRAY_FLT;
}

std::vector<unsigned char> saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

// Byte ranges of the ICC header that differ between two builds of the same
// profile: the creation date and time, and the profile ID (an MD5 that
// covers nothing else but may be left zero).
constexpr std::size_t kDateBegin = 24, kDateEnd = 36;
constexpr std::size_t kIDBegin = 84, kIDEnd = 100;

// Row-major 3x3 inverse by cofactors; false when singular.
bool invert3x3(const double* m, double* out)
{
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (det == 0.0 || !std::isfinite(det))
        return false;
    out[0] = c00 / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = c01 / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = c02 / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

} // namespace

KWHash128 KWColorSpaceHandleImpl::digestOf(const std::vector<unsigned char>& bytes)
{
    KWMD5 md5;
    if (bytes.size() >= kIDEnd) {
        // The varying header fields count as zero.
        const unsigned char zeros[kIDEnd - kIDBegin] = {};
        md5.update(bytes.data(), kDateBegin);
        md5.update(zeros, kDateEnd - kDateBegin);
        md5.update(bytes.data() + kDateEnd, kIDBegin - kDateEnd);
        md5.update(zeros, kIDEnd - kIDBegin);
        md5.update(bytes.data() + kIDEnd, bytes.size() - kIDEnd);
    } else {
        md5.update(bytes.data(), bytes.size());
    }
    const KWMD5::Digest d = md5.finish();
    // Big-endian words, so that getString prints the digest in its usual
    // byte order.
    auto word = [&d](int i) {
        return std::uint32_t(d[4 * i]) << 24 | std::uint32_t(d[4 * i + 1]) << 16 | std::uint32_t(d[4 * i + 2]) << 8
            | std::uint32_t(d[4 * i + 3]);
    };
    return KWHash128(word(0), word(1), word(2), word(3));
}

KWColorSpaceHandleImpl::KWColorSpaceHandleImpl(cmsHPROFILE profile, int cacheID, std::vector<unsigned char> bytes)
    : _profile(profile)
    , _cacheID(cacheID)
    , _model(modelOf(profile))
    , _iccBytes(bytes.empty() ? saveProfile(profile) : std::move(bytes))
    , _md5(digestOf(_iccBytes))
{
    if (cacheID != 0)
        _identifiedID.store(cacheID, std::memory_order_relaxed);
}

bool KWColorSpaceHandleImpl::colorantLuminance(double out[3]) const
{
    if (_model != KWColorSpaceHandle::kModelRGB)
        return false;
    std::lock_guard<std::mutex> guard(_profileLock);
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    cmsCIEXYZ colorants[3];
    for (int i = 0; i < 3; ++i) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(_profile, tags[i]));
        if (!xyz)
            return false;
        colorants[i] = *xyz;
    }
    double y[3] = {colorants[0].Y, colorants[1].Y, colorants[2].Y};
    // The colorants are adapted to D50; the adaptation tag holds the matrix
    // that did it, so its inverse gives the luminances under the profile's
    // own white (D65 for video spaces).
    if (const auto* chad = static_cast<const cmsFloat64Number*>(cmsReadTag(_profile, cmsSigChromaticAdaptationTag))) {
        double inverse[9];
        if (invert3x3(chad, inverse)) {
            for (int i = 0; i < 3; ++i) {
                y[i] = inverse[3] * colorants[i].X + inverse[4] * colorants[i].Y + inverse[5] * colorants[i].Z;
            }
        }
    }
    const double sum = y[0] + y[1] + y[2];
    if (!(sum > 0.0))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = y[i] / sum;
    return true;
}

KWColorSpaceHandleImpl::~KWColorSpaceHandleImpl()
{
    for (auto& entry : _transforms)
        cmsDeleteTransform(entry.second.transform);
    cmsCloseProfile(_profile);
}

KWString KWColorSpaceHandleImpl::name() const
{
    char buffer[256] = {};
    cmsGetProfileInfoASCII(_profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    return KWString(static_cast<const char*>(buffer));
}

bool KWColorSpaceHandleImpl::hasSameProfileAs(const KWColorSpaceHandleImpl& other) const
{
    const auto& a = _iccBytes;
    const auto& b = other._iccBytes;
    if (a.empty() || a.size() != b.size() || a.size() < kIDEnd)
        return false;
    return std::equal(a.begin(), a.begin() + kDateBegin, b.begin())
        && std::equal(a.begin() + kDateEnd, a.begin() + kIDBegin, b.begin() + kDateEnd)
        && std::equal(a.begin() + kIDEnd, a.end(), b.begin() + kIDEnd);
}

cmsHTRANSFORM KWColorSpaceHandleImpl::transformTo(const KWColorSpaceHandleImpl& destination) const
{
    std::lock_guard<std::mutex> guard(_transformsLock);
    auto it = _transforms.find(&destination);
    if (it != _transforms.end()) {
        if (it->second.destination.lock().get() == &destination)
            return it->second.transform;
        // A freed destination's address came back with a new space.
        cmsDeleteTransform(it->second.transform);
        _transforms.erase(it);
    }
    if (_model == KWColorSpaceHandle::kModelOther || destination._model == KWColorSpaceHandle::kModelOther)
        KW_THROW(KWUnsupportedOperationException, "colour conversion needs RGB or grey colour spaces");

    // No optimisation and no one-pixel cache: the float pipeline then stays
    // unbounded (values outside 0..1 survive) and the transform can be used
    // from several threads at once.
    cmsHTRANSFORM transform = cmsCreateTransform(_profile, floatFormatOf(_model), destination._profile,
        floatFormatOf(destination._model), INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!transform)
        KW_THROW(KWUnsupportedOperationException, "no colour transform between these colour spaces");
    // Drop transforms whose destination is gone before adding another.
    for (auto e = _transforms.begin(); e != _transforms.end();) {
        if (e->second.destination.expired()) {
            cmsDeleteTransform(e->second.transform);
            e = _transforms.erase(e);
        } else {
            ++e;
        }
    }
    Transform entry;
    entry.destination = destination.weak_from_this();
    entry.transform = transform;
    _transforms[&destination] = entry;
    return transform;
}

void KWColorSpaceHandleImpl::convert(const float* in, float* out, const KWColorSpaceHandleImpl& destination) const
{
    cmsDoTransform(transformTo(destination), in, out, 1);
}
