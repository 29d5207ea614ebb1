/*
 * Computes the 128-bit keys that name textures and wraps each kind of implementation in a factory
 * value. Each hash begins with a word for its kind, so a plain and a bump texture of one file get
 * different keys. The maker functions differ in the implementation class and the channel order
 * they choose; they do not call start themselves.
 */
#include <Vantrix/VxTextureFactory.h>

#include <Vantrix/BumpTextureImpl.h>
#include <Vantrix/CubeTextureImpl.h>
#include <Vantrix/SimpleTextureImpl.h>
#include <Vantrix/SpecularAngleTextureImpl.h>

#include <kernwell/KWHashWriteStream.h>

const KWHash128 VxTextureFactory::defaultKey;

VxTextureFactoryImpl::~VxTextureFactoryImpl() = default;

KWHash128 getSimpleTextureHash(const KWURL& file, KWPixelFormat::ChannelOrder order,
                               const KWColorSpaceHandle& colorSpace)
{
    KWHashWriteStream out;
    out.writeValue("simple");
    out.writeValue(file.getPath());
    out.writeValue(static_cast<std::int32_t>(order));
    // A null handle adds nothing, so a file without a colour space has a key apart from the same
    // file with one. Diffuse, absorb and mask requests for one file and space hash alike, as they
    // use the same channel order.
    if (!colorSpace.isNull())
        out.writeValue(colorSpace.getMD5());
    return out.getHash();
}

KWHash128 getCubeTextureHash(const VxCubeTextureInfo& info, int face)
{
    KWHashWriteStream out;
    out.writeValue("cube");
    out.writeValue(info.name.c_str());
    out.writeValue(info.variant.c_str());
    out.writeValue(info.quality);
    // The face goes into the hash so that the whole cube, -1, and its bitmaps, 0 to 5, get
    // distinct keys.
    out.writeValue(static_cast<std::int32_t>(face));
    return out.getHash();
}

KWHash128 getBumpTextureHash(const KWURL& file, const VxBumpTextureInfo& info)
{
    KWHashWriteStream out;
    out.writeValue("bump");
    out.writeValue(file.getPath());
    // A setting that changes the computed bitmap has to be written here, or two different results
    // would share one key.
    out.writeValue(info.kind);
    out.writeValue(info.invert);
    out.writeValue(info.heightMap);
    out.writeValue(info.strength);
    return out.getHash();
}

VxTextureFactory VxMakeBumpTextureFactory(const KWURL& file, const VxBumpTextureInfo& info)
{
    return VxTextureFactoryHelper::makeFactoryWithImpl(std::make_shared<BumpTextureImpl>(file, info));
}

namespace {

VxTextureFactory simple(const KWURL& file, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space)
{
    return VxTextureFactoryHelper::makeFactoryWithImpl(std::make_shared<SimpleTextureImpl>(file, order, space));
}

} // namespace

VxTextureFactory VxMakeDiffuseTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace)
{
    return simple(file, KWPixelFormat::kRGBAHalf, colorSpace);
}

VxTextureFactory VxMakeAbsorbTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace)
{
    return simple(file, KWPixelFormat::kRGBAHalf, colorSpace);
}

VxTextureFactory VxMakeMaskTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace)
{
    return simple(file, KWPixelFormat::kRGBAHalf, colorSpace);
}

VxTextureFactory VxMakeSpecularIntensityTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace)
{
    return simple(file, KWPixelFormat::kGrayHalf, colorSpace);
}

VxTextureFactory VxMakeSpecularShininessTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace)
{
    return simple(file, KWPixelFormat::kGrayHalf, colorSpace);
}

VxTextureFactory VxMakeSpecularAngleTextureFactory(const KWURL& file)
{
    return VxTextureFactoryHelper::makeFactoryWithImpl(std::make_shared<SpecularAngleTextureImpl>(file));
}

VxTextureFactory VxMakeCubeMapTextureFactory(const VxCubeTextureInfo& info, const KWColorSpaceHandle& colorSpace)
{
    return VxTextureFactoryHelper::makeFactoryWithImpl(std::make_shared<CubeTextureImpl>(info, colorSpace));
}
