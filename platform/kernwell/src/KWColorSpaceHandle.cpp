/*
 * Forwards queries about a colour space to a shared KWColorSpaceHandleImpl, and creates that state
 * from ICC data. A handle without state is a valid value: each query has a neutral answer for it,
 * and createFromICCProfile returns one when it rejects its input.
 */
#include <kernwell/KWColorSpaceHandle.h>

#include "KWColorSpaceHandleImpl.h"

KWColorSpaceHandle::KWColorSpaceHandle(std::shared_ptr<KWColorSpaceHandleImpl> impl) : _impl(std::move(impl)) {}

KWColorSpaceHandle::Model KWColorSpaceHandle::getModel() const
{
    return _impl ? _impl->model() : kModelOther;
}

int KWColorSpaceHandle::getNumberOfComponents() const
{
    switch (getModel()) {
    case kModelRGB:
        return 3;
    case kModelGray:
        return 1;
    default:
        return 0;
    }
}

int KWColorSpaceHandle::getColorSpaceID() const
{
    // 0 stands for an empty handle and also for a space made from ICC data.
    return _impl ? _impl->cacheID() : 0;
}

KWString KWColorSpaceHandle::getName() const
{
    return _impl ? _impl->name() : KWString();
}

std::vector<unsigned char> KWColorSpaceHandle::getICCProfile() const
{
    return _impl ? _impl->iccBytes() : std::vector<unsigned char>();
}

KWHash128 KWColorSpaceHandle::getMD5() const
{
    if (_impl)
        return _impl->md5();
    // The digest of zero bytes, computed once and then shared by all empty handles.
    static const KWHash128 none = KWColorSpaceHandleImpl::digestOf({});
    return none;
}

KWColorSpaceHandle KWColorSpaceHandle::createFromICCProfile(const void* data, std::size_t size)
{
    // lcms takes a 32-bit size, so a larger one would be cut short by the cast below.
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return {};
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (!profile)
        return {};
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    // The profile must convert both ways, because a colour space is used as
    // the source and as the destination of conversions.
    const bool usable = (space == cmsSigRgbData || space == cmsSigGrayData)
        && cmsIsIntentSupported(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT)
        && cmsIsIntentSupported(profile, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT);
    if (!usable) {
        // No Impl owns the profile yet, so it has to be closed here.
        cmsCloseProfile(profile);
        return {};
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Passing the bytes on makes getICCProfile return the caller's data unchanged, not a new
    // serialisation.
    return KWColorSpaceHandle(
        std::make_shared<KWColorSpaceHandleImpl>(profile, 0, std::vector<unsigned char>(bytes, bytes + size)));
}

bool KWColorSpaceHandle::haveSameProfile(const KWColorSpaceHandle& a, const KWColorSpaceHandle& b)
{
    // Also makes two empty handles equal. The byte comparison alone would report false for data
    // shorter than an ICC header's ID field, even against itself.
    if (a._impl == b._impl)
        return true;
    if (!a._impl || !b._impl)
        return false;
    return a._impl->hasSameProfileAs(*b._impl);
}
