/*
 * Keeps a project's settings as entries in the preset's dictionary: the getters and setters go by
 * key through intValue, doubleValue and setValue, and the class holds no second copy to keep in
 * step. One constructor fills in starting values; the other leaves the entries to the base class,
 * which is why hasUsableSettings exists. compare orders presets by frame area, while
 * isEqualToPreset looks at the settings themselves. applyToDocument passes the settings to a
 * document's scene and records the preset's path there, which QVProjectPresetManager later uses to
 * find the preset again.
 */
#include <Talvex/UI/state/QVProjectPreset.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVPixelAspectRatios.h>
#include <Talvex/UI/state/detail/QVPresetText.h>

#include <kernwell/KWException.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// For display only, rounded to two decimals: 23.976 gives "23.98" and 1.0 gives "1.00".
// Comparisons use the stored doubles, not this text.
std::string presetNumberText(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Empty parts are kept, so that a part's position stays equal to the number that selects it:
// "A;;C" gives "A", "" and "C". Empty text gives one empty part, so the result has at least one
// element.
std::vector<std::string> splitPresetList(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        // After a separator at the very end, start equals the text's length; substr still accepts
        // that position and adds a last empty part.
        start = at + 1;
    }
}

bool presetPositiveAndFinite(double value)
{
    // Infinity would pass the sign test alone, so the finite test is needed too; NaN fails both.
    return std::isfinite(value) && value > 0.0;
}

} // namespace

QVProjectPreset::QVProjectPreset(std::string path, std::string name, const std::string& tag)
    : QVBasePreset(std::move(path), std::move(name), tag)
{
    _dictionary["Width"] = rt::PropertyList(720);
    _dictionary["Height"] = rt::PropertyList(486);
    _dictionary["Description"] = rt::PropertyList("");
    _dictionary["PixelAspect"] = rt::PropertyList(1.0);
    _dictionary["FieldDominance"] = rt::PropertyList(0);
    _dictionary["FrameRate"] = rt::PropertyList(30.0);
    _dictionary["IsHidden"] = rt::PropertyList(false);
}

// Sets none of the starting values above, so a size or rate may be missing here; ask
// hasUsableSettings before making a project from it.
QVProjectPreset::QVProjectPreset(const std::string& path) : QVBasePreset(path) {}

int QVProjectPreset::width() const { return intValue("Width"); }
void QVProjectPreset::setWidth(std::uint32_t width) { setValue("Width", rt::PropertyList(width)); }
int QVProjectPreset::height() const { return intValue("Height"); }
void QVProjectPreset::setHeight(std::uint32_t height) { setValue("Height", rt::PropertyList(height)); }
double QVProjectPreset::pixelAspectRatio() const { return doubleValue("PixelAspect"); }
void QVProjectPreset::setPixelAspectRatio(double ratio) { setValue("PixelAspect", rt::PropertyList(ratio)); }
int QVProjectPreset::fieldRenderingMode() const { return intValue("FieldDominance"); }
void QVProjectPreset::setFieldRenderingMode(std::uint32_t mode)
{
    setValue("FieldDominance", rt::PropertyList(mode));
}
double QVProjectPreset::frameRate() const { return doubleValue("FrameRate"); }
void QVProjectPreset::setFrameRate(double rate) { setValue("FrameRate", rt::PropertyList(rate)); }
int QVProjectPreset::get360ProjectMode() const { return intValue("Projection"); }
void QVProjectPreset::set360ProjectMode(std::uint32_t mode) { setValue("Projection", rt::PropertyList(mode)); }

bool QVProjectPreset::hasUsableSettings() const
{
    // One bad value is enough to fail: 720 × 486 with a frame rate of 0 is not usable.
    return width() > 0 && height() > 0 && presetPositiveAndFinite(frameRate()) && presetPositiveAndFinite(pixelAspectRatio());
}

bool QVProjectPreset::isEqualToPreset(const QVBasePreset& other) const
{
    // A preset of another kind casts to null and counts as unequal, where compare throws. Name,
    // path and description play no part.
    const auto* project = dynamic_cast<const QVProjectPreset*>(&other);
    return project && project->width() == width() && project->height() == height() &&
           project->fieldRenderingMode() == fieldRenderingMode() &&
           project->get360ProjectMode() == get360ProjectMode() &&
           std::fabs(project->pixelAspectRatio() - pixelAspectRatio()) < 1e-7 &&
           std::fabs(project->frameRate() - frameRate()) < 1e-7;
}

int QVProjectPreset::compare(const QVBasePreset& other) const
{
    const auto* project = dynamic_cast<const QVProjectPreset*>(&other);
    if (!project)
        throw KWAssertionException(KWString("compare Project Preset with non-Project Preset"));
    // Areas in 32 bits, as the stored sizes are.
    const std::uint32_t area = std::uint32_t(width()) * std::uint32_t(height());
    const std::uint32_t otherArea = std::uint32_t(project->width()) * std::uint32_t(project->height());
    // 640 × 480 is 307200 and 720 × 486 is 349920, so the former sorts first.
    if (area != otherArea)
        return area < otherArea ? -1 : 1;
    // Equal areas, such as 720 × 486 and 486 × 720, are ordered by the base class. A result of 0
    // therefore doesn't mean equal settings: frame rates, for one, are not compared.
    return QVBasePreset::compare(other);
}

std::string QVProjectPreset::extendedDescription() const
{
    const std::string text = description();
    std::string out;
    out.reserve(text.size() * 2);
    out += text;
    out += "\n\n\n";
    out += qvpreset::localizedFormat("Project Preset Summary Width", {std::to_string(width())});
    out += "\n";
    out += qvpreset::localizedFormat("Project Preset Summary Height", {std::to_string(height())});
    out += "\n";
    const double ratio = pixelAspectRatio();
    // The name is looked up with the ratio as a float, while the number beside it is formatted
    // from the full double.
    out += qvpreset::localizedFormat(
        "Project Preset Summary Pixel Aspect Ratio",
        {QVPixelAspectRatios::sharedInstance().nameForRatio(float(ratio)).toUTF8(), presetNumberText(ratio)});
    out += "\n";
    const std::vector<std::string> fields = splitPresetList(QVLocalizedString("Channel Field Dominance Enum").toUTF8(), ';');
    const int mode = fieldRenderingMode();
    // The mode is an index into the localized list, so translations must keep its order. A mode
    // outside the list gives an empty name rather than a read past the end.
    const std::string fieldName = mode >= 0 && std::size_t(mode) < fields.size() ? fields[std::size_t(mode)] : "";
    out += qvpreset::localizedFormat("Project Preset Summary Field Dominance", {fieldName});
    out += "\n";
    out += qvpreset::localizedFormat("Project Preset Summary Frame Rate", {presetNumberText(frameRate())});
    return out;
}

// Without a scene nothing is changed.
void QVProjectPreset::applyToDocument(QVDocument& document) const
{
    QVScene* scene = document.getScene();
    if (!scene)
        return;
    QVSceneSettings& settings = scene->getSettings();
    settings.width = width();
    settings.height = height();
    settings.setFieldRenderingMode(fieldRenderingMode());
    settings.setFrameRate(frameRate(), false);
    settings.set360ProjectMode(get360ProjectMode());
    // presetIndexForDocument prefers the preset with this path when several have the same
    // settings.
    settings.presetPath = KWString(path());
    scene->setPixelAspectRatio(pixelAspectRatio());
    if (QVGroup* layer = scene->getActiveLayer()) {
        layer->setFixedSizeDefaults(std::uint32_t(width()), std::uint32_t(height()));
        layer->setAperture(width(), height());
        // Applying a preset with mode 0 leaves the layer's dimension type as it was; it doesn't
        // turn a 3D layer back.
        if (get360ProjectMode() != 0)
            layer->setDimensionType(QVGroup::kDimension3D, true);
    }
}
