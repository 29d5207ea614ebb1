#include "KWColorSpaceHandleImpl.h"

#include <kernwell/KWException.h>

#include <algorithm>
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

} // namespace

KWColorSpaceHandleImpl::KWColorSpaceHandleImpl(cmsHPROFILE profile, int cacheID)
    : _profile(profile)
    , _cacheID(cacheID)
    , _model(modelOf(profile))
    , _iccBytes(saveProfile(profile))
{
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
