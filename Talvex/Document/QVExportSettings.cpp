/*
 * Holds the choices for rendering an export and carries them through copying, comparison, hashing
 * and a tagged element stream. writeHeader opens the element and writeBody fills it; on reading,
 * parseElement stores each child straight in its field, so a field without an element keeps the
 * value it had. The render quality is a stored level that setRenderQuality spreads over the text
 * quality and three switches, and that getRenderQuality works out again from them. A new setting
 * has to be added to the copy, comparison, hash, write and parse code alike.
 */
#include <Talvex/Document/QVExportSettings.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <Talvex/UI/state/detail/QVStateIO.h>

using QVStateIO::writeElement;
using QVStateIO::writeFlag;

namespace {

// These numbers are used with QVExportSettingsScope pushed, when writing as well as when parsing.
// kESExportSettings is the enclosing element; the others are its children, and each needs a case
// in parseElement to be read back.
enum ESTag : std::uint32_t {
    kESExportSettings = 33,
    kESVersion = 100,
    kESLocationMode = 5,
    kESResolutionMode = 10,
    kESColorMode = 11,
    kESPremultiplyAlpha = 12,
    kESRenderQuality = 13,
    kESTextRenderQuality = 14,
    kESUseHighQualityResampling = 15,
    kESUseShapeAntialiasing = 16,
    kESUse3DIntersectionAntialiasing = 17,
    kESFieldRenderingMode = 19,
    kESMotionBlurMode = 20,
    kESFrameBlendingMode = 21,
    kESColorSpace = 22,
    kESColorSpaceUserSetting = 23,
    kESCamera = 40,
    kESLightingMode = 41,
    kESShadowsMode = 42,
    kESReflectionsMode = 43,
    kESDepthOfFieldMode = 44,
};

// The highest colour-space value the settings know; larger ones read as it.
constexpr std::uint32_t kESLastColorSpace = 3;

} // namespace

QVExportSettings::QVExportSettings() = default;

// The member initialisers run before the body, so _version is already 0 and stays so, while
// copyFields replaces the other defaults.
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

// _version is absent here, and the version rules of both copying and assignment rest on that:
// adding it would change both.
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

// Compares the stored quality, not the one getRenderQuality derives: with text quality 6 and all
// switches on, a stored 6 and a stored 8 both read as 6 but are unequal.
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
    // Custom leaves the text quality and switches as they stand, so whatever an earlier level put
    // there stays in effect.
    if (quality == kQVExportQualityCustom)
        return;
    // For example, 5 gives text quality 5 with shape antialiasing alone, 6 turns on all three
    // switches and 0 turns them all off.
    _textRenderQuality = quality;
    _useShapeAntialiasing = quality > 1;
    _useHighQualityResampling = quality > 5;
    _use3DIntersectionAntialiasing = quality > 5;
}

QVExportQuality QVExportSettings::getRenderQuality() const
{
    // Has to come before the derivation: setRenderQuality(10) also makes the text quality 10 with
    // resampling on, which fails the t == 6 test below and would come out as custom.
    if (_renderQuality == kQVExportQualityBest)
        return kQVExportQualityBest;
    const std::int32_t t = _textRenderQuality;
    // The stored level plays no part here, so a stored 8 can still read as a level: text quality 6
    // with all three switches on gives 6. Turn resampling off and the result is 8, since t == 6
    // expects it on.
    if (_useHighQualityResampling == (t == 6) && _useShapeAntialiasing == (t != 0) &&
        _use3DIntersectionAntialiasing == _useHighQualityResampling)
        return t;
    return kQVExportQualityCustom;
}

void QVExportSettings::writeToHashStream(KWHashWriteStream& stream) const
{
    // Values go in without tags, so only their order tells one field from another, and moving a
    // line changes what is hashed. Because _version goes in too, settings that compare equal can
    // feed different data, such as a new object at 0 and one whose version was read as 1.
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
    // The scope is needed only to start the element; writeBody pushes it again for the children.
    stream.pushScope(QVExportSettingsScope);
    stream.startElement(kESExportSettings);
    stream.popScope();
}

void QVExportSettings::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVExportSettingsScope);
    writeElement(stream, kESVersion, std::uint32_t(1));
    writeElement(stream, kESLocationMode, _locationMode);
    writeElement(stream, kESResolutionMode, _resolutionMode);
    writeElement(stream, kESColorMode, _colorMode);
    writeElement(stream, kESColorSpace, _colorSpace);
    writeElement(stream, kESColorSpaceUserSetting, _colorSpaceUserSetting);
    writeFlag(stream, kESPremultiplyAlpha, _premultiplyAlpha);
    // Writes the stored level rather than the derived one, so a stored 8 stays 8 after reading
    // even where getRenderQuality would answer 6.
    writeElement(stream, kESRenderQuality, std::int32_t(_renderQuality));
    writeElement(stream, kESTextRenderQuality, _textRenderQuality);
    writeFlag(stream, kESUseHighQualityResampling, _useHighQualityResampling);
    writeFlag(stream, kESUseShapeAntialiasing, _useShapeAntialiasing);
    writeFlag(stream, kESUse3DIntersectionAntialiasing, _use3DIntersectionAntialiasing);
    writeElement(stream, kESFieldRenderingMode, _fieldRenderingMode);
    writeElement(stream, kESMotionBlurMode, _motionBlurMode);
    writeElement(stream, kESFrameBlendingMode, _frameBlendingMode);
    writeElement(stream, kESCamera, _camera);
    writeElement(stream, kESLightingMode, _lightingMode);
    writeElement(stream, kESShadowsMode, _shadowsMode);
    writeElement(stream, kESReflectionsMode, _reflectionsMode);
    writeElement(stream, kESDepthOfFieldMode, _depthOfFieldMode);
    stream.popScope();
}

// Nothing to mark, as the element holds only plain numbers and flags.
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
    // The switch picks the target and the code after it reads by type. Each case must set exactly
    // one of these pointers, since the last branch dereferences field without a test.
    std::uint32_t* field = nullptr;
    bool* flag = nullptr;
    std::int32_t* quality = nullptr;
    switch (element.getTag()) {
    case kESVersion: field = &_version; break;
    case kESLocationMode: field = &_locationMode; break;
    case kESResolutionMode: field = &_resolutionMode; break;
    case kESColorMode: field = &_colorMode; break;
    case kESColorSpace: field = &_colorSpace; break;
    case kESColorSpaceUserSetting: field = &_colorSpaceUserSetting; break;
    case kESPremultiplyAlpha: flag = &_premultiplyAlpha; break;
    // Points at the field itself instead of going through setRenderQuality, so the text quality
    // and switches read from other elements are not overwritten, whichever comes first.
    case kESRenderQuality: quality = &_renderQuality; break;
    case kESTextRenderQuality: quality = &_textRenderQuality; break;
    case kESUseHighQualityResampling: flag = &_useHighQualityResampling; break;
    case kESUseShapeAntialiasing: flag = &_useShapeAntialiasing; break;
    case kESUse3DIntersectionAntialiasing: flag = &_use3DIntersectionAntialiasing; break;
    case kESFieldRenderingMode: field = &_fieldRenderingMode; break;
    case kESMotionBlurMode: field = &_motionBlurMode; break;
    case kESFrameBlendingMode: field = &_frameBlendingMode; break;
    case kESCamera: field = &_camera; break;
    case kESLightingMode: field = &_lightingMode; break;
    case kESShadowsMode: field = &_shadowsMode; break;
    case kESReflectionsMode: field = &_reflectionsMode; break;
    case kESDepthOfFieldMode: field = &_depthOfFieldMode; break;
    // Leaves at once because no pointer is set, and the code below would otherwise reach a null
    // field.
    default: return true;
    }
    if (flag) {
        stream.getAsBool(element, *flag);
    } else if (quality) {
        // Stored as unsigned values in memory's view of the element; files
        // hold small non-negative numbers.
        std::uint32_t value = 0;
        // Reading into a local first means that a failed read leaves the quality as it was.
        if (stream.getAsUInt32(element, value))
            *quality = std::int32_t(value);
    } else {
        stream.getAsUInt32(element, *field);
        // The limit applies only on reading: an element holding 7 becomes 3, while
        // setColorSpace(7) keeps 7 in memory and writes it out as 7.
        if ((field == &_colorSpace || field == &_colorSpaceUserSetting) && *field > kESLastColorSpace)
            *field = kESLastColorSpace;
    }
    return true;
}
