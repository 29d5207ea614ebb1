#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

#include <cstdint>

class KWHashWriteStream;

/// Render quality of an export: 8 is custom (text quality and the three
/// switches are set one by one), 10 a level of its own that the switches do
/// not express; the other values are levels that set the text quality and
/// the switches too.
using QVExportQuality = std::int32_t;

enum : std::int32_t {
    kQVExportQualityCustom = 8,
    kQVExportQualityBest = 10,
};

/// How a project is rendered when it is exported or shared: output location,
/// resolution and colour modes, render and text qualities with their
/// antialiasing switches, field rendering, motion blur, frame blending,
/// colour space, camera and the 3D lighting switches.
///
/// The scene owns one and writes it as "exportSettings" inside its element
/// when it differs from a default-constructed one. The version is bookkeeping
/// of the element: a copy starts at 0, assignment keeps the target's, equality
/// ignores it and the element always writes 1.
class QV_EXPORT QVExportSettings : public KWSerializer {
public:
    QVExportSettings();
    /// Copies every field but the version, which starts at 0.
    QVExportSettings(const QVExportSettings& other);
    /// Copies every field but the version, which keeps its value.
    QVExportSettings& operator=(const QVExportSettings& other);
    ~QVExportSettings() override;

    /// Every field but the version.
    bool operator==(const QVExportSettings& other) const;
    bool operator!=(const QVExportSettings& other) const { return !(*this == other); }

    /// Stores the quality; unless it is custom (8) it also sets the text
    /// quality to it, shape antialiasing to (quality > 1) and high-quality
    /// resampling and 3D-intersection antialiasing to (quality > 5).
    void setRenderQuality(QVExportQuality quality);
    /// 10 when 10 is stored; otherwise the text quality t when the switches
    /// are what t implies (resampling = (t == 6), shapes = (t != 0), 3D
    /// intersections = resampling), else custom (8).
    QVExportQuality getRenderQuality() const;
    /// The stored value, whatever the switches say.
    QVExportQuality getStoredRenderQuality() const { return _renderQuality; }

    std::uint32_t getVersion() const { return _version; }
    void setVersion(std::uint32_t version) { _version = version; }
    std::uint32_t getLocationMode() const { return _locationMode; }
    void setLocationMode(std::uint32_t v) { _locationMode = v; }
    std::uint32_t getResolutionMode() const { return _resolutionMode; }
    void setResolutionMode(std::uint32_t v) { _resolutionMode = v; }
    std::uint32_t getColorMode() const { return _colorMode; }
    void setColorMode(std::uint32_t v) { _colorMode = v; }
    std::uint32_t getColorSpace() const { return _colorSpace; }
    void setColorSpace(std::uint32_t v) { _colorSpace = v; }
    std::uint32_t getColorSpaceUserSetting() const { return _colorSpaceUserSetting; }
    void setColorSpaceUserSetting(std::uint32_t v) { _colorSpaceUserSetting = v; }
    bool getPremultiplyAlpha() const { return _premultiplyAlpha; }
    void setPremultiplyAlpha(bool v) { _premultiplyAlpha = v; }
    std::int32_t getTextRenderQuality() const { return _textRenderQuality; }
    void setTextRenderQuality(std::int32_t v) { _textRenderQuality = v; }
    bool getUseHighQualityResampling() const { return _useHighQualityResampling; }
    void setUseHighQualityResampling(bool v) { _useHighQualityResampling = v; }
    bool getUseShapeAntialiasing() const { return _useShapeAntialiasing; }
    void setUseShapeAntialiasing(bool v) { _useShapeAntialiasing = v; }
    bool getUse3DIntersectionAntialiasing() const { return _use3DIntersectionAntialiasing; }
    void setUse3DIntersectionAntialiasing(bool v) { _use3DIntersectionAntialiasing = v; }
    std::uint32_t getFieldRenderingMode() const { return _fieldRenderingMode; }
    void setFieldRenderingMode(std::uint32_t v) { _fieldRenderingMode = v; }
    std::uint32_t getMotionBlurMode() const { return _motionBlurMode; }
    void setMotionBlurMode(std::uint32_t v) { _motionBlurMode = v; }
    std::uint32_t getFrameBlendingMode() const { return _frameBlendingMode; }
    void setFrameBlendingMode(std::uint32_t v) { _frameBlendingMode = v; }
    std::uint32_t getCamera() const { return _camera; }
    void setCamera(std::uint32_t v) { _camera = v; }
    std::uint32_t getLightingMode() const { return _lightingMode; }
    void setLightingMode(std::uint32_t v) { _lightingMode = v; }
    std::uint32_t getShadowsMode() const { return _shadowsMode; }
    void setShadowsMode(std::uint32_t v) { _shadowsMode = v; }
    std::uint32_t getReflectionsMode() const { return _reflectionsMode; }
    void setReflectionsMode(std::uint32_t v) { _reflectionsMode = v; }
    std::uint32_t getDepthOfFieldMode() const { return _depthOfFieldMode; }
    void setDepthOfFieldMode(std::uint32_t v) { _depthOfFieldMode = v; }

    /// Feeds every field, the version included, to a hash stream.
    void writeToHashStream(KWHashWriteStream& stream) const;

    /// Starts the "exportSettings" element (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// One child element per field, "version" always 1.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Colour-space values of 4 or more read as 3; unknown elements are
    /// ignored.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    void copyFields(const QVExportSettings& other);

    std::uint32_t _version = 0;
    std::uint32_t _locationMode = 0;
    std::uint32_t _resolutionMode = 3;
    std::uint32_t _colorMode = 2;
    std::uint32_t _colorSpace = 3;
    std::uint32_t _colorSpaceUserSetting = 3;
    bool _premultiplyAlpha = true;
    QVExportQuality _renderQuality = kQVExportQualityBest;
    std::int32_t _textRenderQuality = 6;
    bool _useHighQualityResampling = true;
    bool _useShapeAntialiasing = true;
    bool _use3DIntersectionAntialiasing = true;
    std::uint32_t _fieldRenderingMode = 2;
    std::uint32_t _motionBlurMode = 2;
    std::uint32_t _frameBlendingMode = 2;
    std::uint32_t _camera = 0;
    std::uint32_t _lightingMode = 2;
    std::uint32_t _shadowsMode = 2;
    std::uint32_t _reflectionsMode = 2;
    std::uint32_t _depthOfFieldMode = 2;
};
