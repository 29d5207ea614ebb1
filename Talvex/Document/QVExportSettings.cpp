#include <Talvex/Document/QVExportSettings.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

namespace {

enum Tag : std::uint32_t {
    kExportSettings = 33,
    kVersion = 100,
    kLocationMode = 5,
    kResolutionMode = 10,
    kColorMode = 11,
    kPremultiplyAlpha = 12,
    kRenderQuality = 13,
    kTextRenderQuality = 14,
    kUseHighQualityResampling = 15,
    kUseShapeAntialiasing = 16,
    kUse3DIntersectionAntialiasing = 17,
    kFieldRenderingMode = 19,
    kMotionBlurMode = 20,
    kFrameBlendingMode = 21,
    kColorSpace = 22,
    kColorSpaceUserSetting = 23,
    kCamera = 40,
    kLightingMode = 41,
    kShadowsMode = 42,
    kReflectionsMode = 43,
    kDepthOfFieldMode = 44,
};

// The highest colour-space value the settings know; larger ones read as it.
constexpr std::uint32_t kLastColorSpace = 3;

void writeElement(KWSerializerWriteStream& stream, std::uint32_t tag, std::uint32_t value)
{
    stream.startElement(tag);
    stream.writeValue(value);
    stream.endElement();
}

void writeElement(KWSerializerWriteStream& stream, std::uint32_t tag, std::int32_t value)
{
    stream.startElement(tag);
    stream.writeValue(value);
    stream.endElement();
}

void writeFlag(KWSerializerWriteStream& stream, std::uint32_t tag, bool value)
{
    writeElement(stream, tag, std::int32_t(value ? 1 : 0));
}

} // namespace

QVExportSettings::QVExportSettings() = default;

QVExportSettings::QVExportSettings(const QVExportSettings& other) : KWSerializer(other)
{
    copyFields(other);
}

QVExportSettings& QVExportSettings::operator=(const QVExportSettings& other)
{
    if (this != &other)
        copyFields(other);
    return *this;
}

QVExportSettings::~QVExportSettings() = default;

void QVExportSettings::copyFields(const QVExportSettings& other)
{
    _locationMode = other._locationMode;
    _resolutionMode = other._resolutionMode;
    _colorMode = other._colorMode;
    _colorSpace = other._colorSpace;
    _colorSpaceUserSetting = other._colorSpaceUserSetting;
    _premultiplyAlpha = other._premultiplyAlpha;
    _renderQuality = other._renderQuality;
    _textRenderQuality = other._textRenderQuality;
    _useHighQualityResampling = other._useHighQualityResampling;
    _useShapeAntialiasing = other._useShapeAntialiasing;
    _use3DIntersectionAntialiasing = other._use3DIntersectionAntialiasing;
    _fieldRenderingMode = other._fieldRenderingMode;
    _motionBlurMode = other._motionBlurMode;
    _frameBlendingMode = other._frameBlendingMode;
    _camera = other._camera;
    _lightingMode = other._lightingMode;
    _shadowsMode = other._shadowsMode;
    _reflectionsMode = other._reflectionsMode;
    _depthOfFieldMode = other._depthOfFieldMode;
}

bool QVExportSettings::operator==(const QVExportSettings& o) const
{
    return _locationMode == o._locationMode && _resolutionMode == o._resolutionMode && _colorMode == o._colorMode &&
           _colorSpace == o._colorSpace && _colorSpaceUserSetting == o._colorSpaceUserSetting &&
           _premultiplyAlpha == o._premultiplyAlpha && _renderQuality == o._renderQuality &&
           _textRenderQuality == o._textRenderQuality && _useHighQualityResampling == o._useHighQualityResampling &&
           _useShapeAntialiasing == o._useShapeAntialiasing &&
           _use3DIntersectionAntialiasing == o._use3DIntersectionAntialiasing &&
           _fieldRenderingMode == o._fieldRenderingMode && _motionBlurMode == o._motionBlurMode &&
           _frameBlendingMode == o._frameBlendingMode && _camera == o._camera && _lightingMode == o._lightingMode &&
           _shadowsMode == o._shadowsMode && _reflectionsMode == o._reflectionsMode &&
           _depthOfFieldMode == o._depthOfFieldMode;
}

void QVExportSettings::setRenderQuality(QVExportQuality quality)
{
    _renderQuality = quality;
    if (quality == kQVExportQualityCustom)
        return;
    _textRenderQuality = quality;
    _useShapeAntialiasing = quality > 1;
    _useHighQualityResampling = quality > 5;
    _use3DIntersectionAntialiasing = quality > 5;
}

QVExportQuality QVExportSettings::getRenderQuality() const
{
    if (_renderQuality == kQVExportQualityBest)
        return kQVExportQualityBest;
    const std::int32_t t = _textRenderQuality;
    if (_useHighQualityResampling == (t == 6) && _useShapeAntialiasing == (t != 0) &&
        _use3DIntersectionAntialiasing == _useHighQualityResampling)
        return t;
    return kQVExportQualityCustom;
}

void QVExportSettings::writeToHashStream(KWHashWriteStream& stream) const
{
    KWSerializerWriteStream& s = stream;
    s.writeValue(_version);
    s.writeValue(_locationMode);
    s.writeValue(_resolutionMode);
    s.writeValue(_colorMode);
    s.writeValue(_colorSpace);
    s.writeValue(_colorSpaceUserSetting);
    s.writeValue(_premultiplyAlpha);
    s.writeValue(std::int32_t(_renderQuality));
    s.writeValue(_textRenderQuality);
    s.writeValue(_useHighQualityResampling);
    s.writeValue(_useShapeAntialiasing);
    s.writeValue(_use3DIntersectionAntialiasing);
    s.writeValue(_fieldRenderingMode);
    s.writeValue(_motionBlurMode);
    s.writeValue(_frameBlendingMode);
    s.writeValue(_camera);
    s.writeValue(_lightingMode);
    s.writeValue(_shadowsMode);
    s.writeValue(_reflectionsMode);
    s.writeValue(_depthOfFieldMode);
}

void QVExportSettings::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVExportSettingsScope);
    stream.startElement(kExportSettings);
    stream.popScope();
}

void QVExportSettings::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVExportSettingsScope);
    writeElement(stream, kVersion, std::uint32_t(1));
    writeElement(stream, kLocationMode, _locationMode);
    writeElement(stream, kResolutionMode, _resolutionMode);
    writeElement(stream, kColorMode, _colorMode);
    writeElement(stream, kColorSpace, _colorSpace);
    writeElement(stream, kColorSpaceUserSetting, _colorSpaceUserSetting);
    writeFlag(stream, kPremultiplyAlpha, _premultiplyAlpha);
    writeElement(stream, kRenderQuality, std::int32_t(_renderQuality));
    writeElement(stream, kTextRenderQuality, _textRenderQuality);
    writeFlag(stream, kUseHighQualityResampling, _useHighQualityResampling);
    writeFlag(stream, kUseShapeAntialiasing, _useShapeAntialiasing);
    writeFlag(stream, kUse3DIntersectionAntialiasing, _use3DIntersectionAntialiasing);
    writeElement(stream, kFieldRenderingMode, _fieldRenderingMode);
    writeElement(stream, kMotionBlurMode, _motionBlurMode);
    writeElement(stream, kFrameBlendingMode, _frameBlendingMode);
    writeElement(stream, kCamera, _camera);
    writeElement(stream, kLightingMode, _lightingMode);
    writeElement(stream, kShadowsMode, _shadowsMode);
    writeElement(stream, kReflectionsMode, _reflectionsMode);
    writeElement(stream, kDepthOfFieldMode, _depthOfFieldMode);
    stream.popScope();
}

void QVExportSettings::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVExportSettings::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVExportSettingsScope);
    return true;
}

bool QVExportSettings::parseEnd(KWSerializerReadStream&)
{
    return true;
}

bool QVExportSettings::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t* field = nullptr;
    bool* flag = nullptr;
    std::int32_t* quality = nullptr;
    switch (element.getTag()) {
    case kVersion: field = &_version; break;
    case kLocationMode: field = &_locationMode; break;
    case kResolutionMode: field = &_resolutionMode; break;
    case kColorMode: field = &_colorMode; break;
    case kColorSpace: field = &_colorSpace; break;
    case kColorSpaceUserSetting: field = &_colorSpaceUserSetting; break;
    case kPremultiplyAlpha: flag = &_premultiplyAlpha; break;
    case kRenderQuality: quality = &_renderQuality; break;
    case kTextRenderQuality: quality = &_textRenderQuality; break;
    case kUseHighQualityResampling: flag = &_useHighQualityResampling; break;
    case kUseShapeAntialiasing: flag = &_useShapeAntialiasing; break;
    case kUse3DIntersectionAntialiasing: flag = &_use3DIntersectionAntialiasing; break;
    case kFieldRenderingMode: field = &_fieldRenderingMode; break;
    case kMotionBlurMode: field = &_motionBlurMode; break;
    case kFrameBlendingMode: field = &_frameBlendingMode; break;
    case kCamera: field = &_camera; break;
    case kLightingMode: field = &_lightingMode; break;
    case kShadowsMode: field = &_shadowsMode; break;
    case kReflectionsMode: field = &_reflectionsMode; break;
    case kDepthOfFieldMode: field = &_depthOfFieldMode; break;
    default: return true;
    }
    if (flag) {
        stream.getAsBool(element, *flag);
    } else if (quality) {
        // Stored as unsigned values in memory's view of the element; files
        // hold small non-negative numbers.
        std::uint32_t value = 0;
        if (stream.getAsUInt32(element, value))
            *quality = std::int32_t(value);
    } else {
        stream.getAsUInt32(element, *field);
        if ((field == &_colorSpace || field == &_colorSpaceUserSetting) && *field > kLastColorSpace)
            *field = kLastColorSpace;
    }
    return true;
}
