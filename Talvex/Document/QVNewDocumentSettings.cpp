/*
 * Sets up a fresh document's scene, either from a dictionary of new-document settings or from the
 * format of a media file. Dictionary values pass through small readers that turn a missing,
 * mistyped or out-of-range entry into an empty optional, and the caller skips the setting for that
 * entry. A preset is applied first so that explicit values override it, and the duration comes
 * last because it is converted with the scene's frame duration. The media route checks the file
 * and the scene before it writes anything.
 */
#include <Talvex/Document/QVNewDocumentSettings.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/UI/state/QVProjectPreset.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <cmtime/KWTimeRange.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLResult.h>
#include <kernwell/KWURL.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

// Lookups compare these strings exactly, so whoever fills the dictionary has to use the same
// constants; a key spelled differently simply reads as missing.
const char* const kNewDocumentPath = "NewDocumentPath";
const char* const kNewDocumentName = "NewDocumentName";
const char* const kNewDocumentCreateBlankDocument = "NewDocumentCreateBlankDocument";
const char* const kNewDocumentPresetTag = "NewDocumentPresetTag";
const char* const kNewDocumentWidth = "NewDocumentWidth";
const char* const kNewDocumentHeight = "NewDocumentHeight";
const char* const kNewDocumentFieldOrder = "NewDocumentFieldOrder";
const char* const kNewDocumentPAR = "NewDocumentPAR";
const char* const kNewDocumentFrameRate = "NewDocumentFrameRate";
const char* const kNewDocumentIsNTSC = "NewDocumentINTSC";
const char* const kNewDocumentDuration = "NewDocumentDuration";
const char* const kNewDocumentType = "NewDocumentType";
const char* const kNewDocument360ProjectMode = "NewDocument360ProjectMode";
// A dictionary carrying this tag skips the preset lookup, so its scene is shaped by the individual
// keys alone.
const char* const kNewDocumentCustomPresetIdentifier = "1F016037-D4A9-40F3-B05C-C53A3F08F2AB";

namespace {

const rt::PropertyList* qvSetting(const rt::PropertyList::Dictionary& settings, const char* key)
{
    const auto it = settings.find(key);
    return it == settings.end() ? nullptr : &it->second;
}

// Accepts integers, reals and booleans, so a flag may be stored as true or as 1. Any other type, a
// string holding digits included, counts as missing.
std::optional<double> qvNumber(const rt::PropertyList::Dictionary& settings, const char* key)
{
    const rt::PropertyList* value = qvSetting(settings, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->type() == rt::PropertyList::Type::Integer)
        return double(value->integerValue());
    if (value->type() == rt::PropertyList::Type::Real)
        return value->realValue();
    if (value->type() == rt::PropertyList::Type::Bool)
        return value->boolValue() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> qvWhole(const rt::PropertyList::Dictionary& settings, const char* key, std::int64_t low,
                                    std::int64_t high)
{
    const std::optional<double> number = qvNumber(settings, key);
    // The range is tested on the double, before the conversion, because converting NaN or a value
    // too large for the integer type is undefined. With limits 1 to 16384, 1919.9 is cut to 1919,
    // while 0.5 and 16384.5 are refused.
    if (!number || !std::isfinite(*number) || *number < double(low) || *number > double(high))
        return std::nullopt;
    return std::int64_t(*number);
}

} // namespace

void QVApplyNewDocumentSettings(QVDocument& document, const rt::PropertyList::Dictionary& settings)
{
    QVScene* scene = document.getScene();
    if (scene == nullptr)
        return;
    if (const rt::PropertyList* tag = qvSetting(settings, kNewDocumentPresetTag);
        tag != nullptr && tag->isString() && tag->string() != kNewDocumentCustomPresetIdentifier) {
        // An unknown tag, or one that names another kind of preset, gives null here and the
        // individual keys still apply.
        const auto preset = std::dynamic_pointer_cast<QVProjectPreset>(
            QVProjectPresetManager::sharedInstance().presetWithTag(tag->string()));
        if (preset && preset->hasUsableSettings())
            preset->applyToDocument(document);
    }
    QVSceneSettings& values = scene->getSettings();
    const std::optional<std::int64_t> width = qvWhole(settings, kNewDocumentWidth, 1, 16384);
    const std::optional<std::int64_t> height = qvWhole(settings, kNewDocumentHeight, 1, 16384);
    if (width)
        values.width = std::int32_t(*width);
    if (height)
        values.height = std::int32_t(*height);
    if (const auto fields = qvWhole(settings, kNewDocumentFieldOrder, 0, 2))
        values.setFieldRenderingMode(std::int32_t(*fields));
    if (const auto aspect = qvNumber(settings, kNewDocumentPAR); aspect && std::isfinite(*aspect) && *aspect > 0)
        scene->setPixelAspectRatio(*aspect);
    if (const auto rate = qvNumber(settings, kNewDocumentFrameRate); rate && std::isfinite(*rate) && *rate > 0) {
        // The flag is read only together with a usable rate; without a flag the rate is set as not
        // NTSC.
        const auto ntsc = qvNumber(settings, kNewDocumentIsNTSC);
        values.setFrameRate(*rate, ntsc && *ntsc != 0);
    }
    if (const auto projection = qvWhole(settings, kNewDocument360ProjectMode, 0, 2))
        values.set360ProjectMode(std::int32_t(*projection));
    if (const auto type = qvWhole(settings, kNewDocumentType, 0, 4))
        document.setDocumentType(QVDocumentType(TMDocument::documentTypeFromTemplateType(std::int32_t(*type))));
    // One given dimension is enough to resize the layer. The other comes from the scene settings:
    // width 1920 alone, with a height of 1080 already there, gives the layer 1920 by 1080.
    if (QVGroup* layer = scene->getActiveLayer(); layer != nullptr && (width || height)) {
        layer->setFixedSizeDefaults(std::uint32_t(values.width), std::uint32_t(values.height));
        layer->setAperture(values.width, values.height);
    }
    // Needs the frame rate set above: 300 frames of 1/30 s make a range of 10 s from zero. The
    // upper limit also keeps the count within the 32-bit multiplier.
    if (const auto frames = qvWhole(settings, kNewDocumentDuration, 1, 8388607)) {
        const KWTimeRange range{kCMTimeZero, CMTimeMultiply(scene->getFrameDuration(), std::int32_t(*frames))};
        scene->setTimeRange(range);
        scene->setPlayRange(range);
        values.duration = std::uint32_t(*frames);
    }
}

bool QVFormatNewDocumentFromMedia(QVDocument& document, const std::string& path, bool* isMovie)
{
    std::shared_ptr<FLClip> clip;
    FLVideoDescription video;
    // Everything that can refuse the file is tested before the scene is touched. Sizes are
    // unsigned in the description and signed in the settings, so a width above 0x7fffffff would
    // turn negative.
    if (FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip) != kFLNoErr || !clip ||
        clip->getVideoDescription(video) != kFLNoErr || video.width == 0 || video.height == 0 ||
        video.width > 0x7fffffffu || video.height > 0x7fffffffu)
        return false;
    QVScene* scene = document.getScene();
    if (!scene)
        return false;
    QVSceneSettings& settings = scene->getSettings();
    settings.width = static_cast<std::int32_t>(video.width);
    settings.height = static_cast<std::int32_t>(video.height);
    auto* movie = dynamic_cast<FLMovieClip*>(clip.get());
    // Written only on success; a caller that gets false finds its variable unchanged.
    if (isMovie)
        *isMovie = movie != nullptr;
    if (movie) {
        const double exact = static_cast<double>(movie->getFrameRateNumerator()) /
                             static_cast<double>(movie->getFrameRateDenominator());
        // A denominator of 1001 marks an NTSC rate, which is stored as the whole rate plus the
        // flag: 30000/1001 is about 29.97 and becomes 30 with NTSC on, while 25/1 stays 25 with it
        // off.
        settings.setFrameRate(movie->getFrameRateDenominator() == 1001 ? std::round(exact) : exact,
                              movie->getFrameRateDenominator() == 1001);
        settings.pixelAspectRatio =
            video.pixelAspectRatio > 0 && std::isfinite(video.pixelAspectRatio) ? video.pixelAspectRatio : 1.0;
        settings.setFieldRenderingMode(
            static_cast<QVFieldRenderingMode>(video.fieldRenderingMode <= 2 ? video.fieldRenderingMode : 0));
    }
    return true;
}
