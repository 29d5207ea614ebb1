#pragma once

#include <Talvex/UI/state/QVBasePreset.h>

#include <cstdint>
#include <string>

class QVDocument;

/// A project preset: frame size, pixel aspect ratio, field dominance, frame
/// rate and 360 mode, kept in the dictionary under "Width", "Height",
/// "PixelAspect", "FieldDominance", "FrameRate" and "Projection".
///
/// A new one holds "DisplayName", "tag", 720 × 486, an empty "Description",
/// pixel aspect 1.0, field dominance 0, 30 frames per second and
/// "IsHidden" false; "Projection" is absent (0: not a 360 project).
class QV_EXPORT QVProjectPreset : public QVBasePreset {
public:
    QVProjectPreset(std::string path, std::string name, const std::string& tag);
    explicit QVProjectPreset(const std::string& path);

    int width() const;
    void setWidth(std::uint32_t width);
    int height() const;
    void setHeight(std::uint32_t height);
    double pixelAspectRatio() const;
    void setPixelAspectRatio(double ratio);
    /// Field rendering mode (0 off, 1 upper first, 2 lower first).
    int fieldRenderingMode() const;
    void setFieldRenderingMode(std::uint32_t mode);
    double frameRate() const;
    void setFrameRate(double rate);
    /// 360 mode; 0 is not a 360 project.
    int get360ProjectMode() const;
    void set360ProjectMode(std::uint32_t mode);

    /// Whether size, frame rate and pixel aspect ratio are all positive and
    /// finite, so that a project can be made from them.
    bool hasUsableSettings() const;

    /// Another project preset with equal size, field mode and 360 mode, and
    /// pixel aspect ratio and frame rate each within 1e-7.
    bool isEqualToPreset(const QVBasePreset& other) const override;
    /// By frame area (width × height) ascending, then by name ignoring case.
    /// The other preset must be a project preset.
    int compare(const QVBasePreset& other) const override;
    /// The description, three line ends, then one line each for width,
    /// height, pixel aspect ratio (its name and value), field dominance and
    /// frame rate.
    std::string extendedDescription() const override;

    /// Gives the document's scene these settings and records this preset's
    /// path in them; the scene's active layer group takes the size as its
    /// fixed size and aperture, and becomes 3D for a 360 preset.
    void applyToDocument(QVDocument& document) const;
};
