/*
 * Builds a column of label and text field pairs and fills it with facts about one footage item.
 * The constructor registers a builder for the nib, loads it so that the builder sets the
 * controller's outlets, and ends with update(), which does the reading. update() finds the footage
 * through the associated channel, works out a few flags and the package folder first, and picks
 * the text of each field from them. Labels, outlets and the list from fields() are matched by
 * index alone.
 */
#include <Talvex/UI/QVFileSummaryController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/QVTimecodeFormatterToo.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelBase.h>
#include <widgetry/WGTextField.h>

#include <kernwell/KWString.h>
#include <runtime/Log.h>
#include <ui/NibRegistry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

constexpr double kSummaryRowHeight = 18;
constexpr double kSummaryMinWidth = 150;

/// The labels' keys of the fifteen fields, in the nib's order.
constexpr const char* kFieldKeys[] = {
    "Media Info Name",        "Media Info Format",      "Media Info Codec",       "Media Info Depth",
    "Media Info Color Space", "Media Info Duration",    "Media Info Frame Rate",  "Media Info Frame Size",
    "Media Info Sample Rate", "Media Info Sample Size", "Media Info Audio Format", "Media Info File Size",
    "Media Info Created",     "Media Info Modified",    "Media Info Location",
};

/// The text shown for what a file cannot tell.
std::string summaryDash() { return "--"; }

std::string summaryOrDash(const KWString& text)
{
    std::string s = text.toUTF8();
    return s.empty() ? summaryDash() : s;
}

// Returns pointers to the outlet members themselves, so the nib builder can assign through them
// and fields() can read them. The order has to match kFieldKeys entry for entry: a new outlet
// without a key at the same index would mislabel the rows after it or read past the end of the key
// array.
std::vector<std::shared_ptr<WGTextField>*> summaryOutlets(QVFileSummaryController& c)
{
    return {&c._fileNameTextField,       &c._formatTextField,        &c._encodraTextField,
            &c._depthTextField,          &c._colorSpaceTextField,    &c._durationTextField,
            &c._frameRateTextField,      &c._frameSizeTextField,     &c._audioSampleRateTextField,
            &c._audioBitDepthTextField,  &c._audioFormatTextField,   &c._fileSizeTextField,
            &c._createdTextField,        &c._modifiedTextField,      &c._filePathTextField};
}

void buildSummaryNib(QVFileSummaryController& owner)
{
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    const auto fields = summaryOutlets(owner);
    // The height follows from the number of outlets: fifteen rows of 18 points give a view 270
    // points high.
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, width, kSummaryRowHeight * fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const double y = kSummaryRowHeight * static_cast<double>(i);
        // The label stops 6 points short of its column, which leaves a gap before the text field.
        auto label = std::make_shared<WGTextField>(ui::Rect(0, y, YNBuildContext::kLabelWidth - 6, kSummaryRowHeight));
        label->setEditable(false);
        label->setStringValue(QVLocalizedUTF8(kFieldKeys[i]));
        owner._pNibView->addSubview(label);
        auto field = std::make_shared<WGTextField>(
            ui::Rect(YNBuildContext::kLabelWidth, y, YNBuildContext::kParamWidth, kSummaryRowHeight));
        field->setEditable(false);
        owner._pNibView->addSubview(field);
        *fields[i] = field;
    }
}

void summaryShow(const std::shared_ptr<WGTextField>& field, const std::string& text)
{
    // Outlets stay null when the nib did not load, so update() can run in that case without
    // testing each field itself.
    if (field)
        field->setStringValue(text);
}

std::string summaryLastComponent(const std::string& path)
{
    std::string p = path;
    // Trailing slashes are dropped first, as the text after the last slash would otherwise be
    // empty: "/Media/Clip.pkg/" gives "Clip.pkg". A lone "/" is kept by the size test and then
    // yields an empty name.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string summaryFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A file directly under the root has the root as its folder, so "/a.mov" gives "/" and not an
    // empty string. Empty is kept for a path without a slash.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// A missing file's location may be given as a file URL.
std::string summaryPlainPath(const std::string& location)
{
    const std::string scheme = "file://";
    return location.rfind(scheme, 0) == 0 ? location.substr(scheme.size()) : location;
}

} // namespace

void QVRegisterFileSummaryNib()
{
    // Each controller calls this on construction; the test keeps the builder that is already
    // registered under the name.
    if (ui::NibRegistry::contains("FileSummary"))
        return;
    ui::NibRegistry::registerBuilder<QVFileSummaryController>("FileSummary", buildSummaryNib);
}

QVFileSummaryController::QVFileSummaryController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    QVRegisterFileSummaryNib();
    // Loading runs buildSummaryNib() on this object, so _pNibView is set only once load() has
    // returned. On failure the controller stays without this view, and the update() below still
    // runs because summaryShow() skips null fields.
    if (!ui::NibRegistry::load("FileSummary", *this) || !_pNibView) {
        rt::Log::error("Unable to load nib");
    } else {
        setView(_pNibView);
        encloseViewInBox();
        setMinWidth(kSummaryMinWidth);
    }
    update();
}

QVFileSummaryController::~QVFileSummaryController() = default;

QVFootage* QVFileSummaryController::footage() const
{
    QVChannelBase* channel = associatedChannel();
    // Null when there is no channel or when the object behind it is not footage; update() relies
    // on this to leave early.
    return channel ? dynamic_cast<QVFootage*>(channel->getObjectManipulator()) : nullptr;
}

QVDocument* QVFileSummaryController::document() const
{
    QVChannelBase* channel = associatedChannel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

void QVFileSummaryController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        // Only the width of the outer view changes here; its origin and height are kept.
        v->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
    }
}

std::vector<std::pair<std::string, std::string>> QVFileSummaryController::fields() const
{
    std::vector<std::pair<std::string, std::string>> list;
    // The const is cast away only to share the outlet list with the builder; the pointers are used
    // here for reading.
    const auto all = summaryOutlets(const_cast<QVFileSummaryController&>(*this));
    for (std::size_t i = 0; i < all.size(); ++i)
        list.emplace_back(kFieldKeys[i], *all[i] ? (*all[i])->stringValue() : std::string());
    return list;
}

std::string QVFileSummaryController::secondsToHHMMSS(double seconds)
{
    // Rounds to whole tenths before splitting, so a carry reaches seconds, minutes and hours. For
    // 3725.96 the sum is about 37260.1, t is 37260, and the text is "01:02:06.0". The tiny extra
    // term lifts values that binary rounding left just below a half.
    const double tenths = std::floor(seconds * 10 + 0.5 + 0.0000001);
    // Catches infinity and NaN, which could not be converted to an integer, as well as negative
    // lengths.
    if (!std::isfinite(tenths) || tenths < 0)
        return "00:00:00.0";
    // The cap keeps the value inside the range of long long, where the conversion from double is
    // defined.
    const auto t = static_cast<long long>(std::min(tenths, 9.0e17));
    // Hours are shown in full: a summary of a recording of 100 hours or more
    // must not read as a short one.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld.%1lld", t / 36000, (t / 600) % 60, (t / 10) % 60,
                  t % 10);
    return buffer;
}

std::string QVFileSummaryController::fileSizeAsString(double bytes)
{
    // Negative, infinite and NaN sizes count as 0. The cap in the next statement is just under 2
    // to the power 64, so the conversion to an unsigned 64-bit integer stays in range.
    const double b = std::isfinite(bytes) && bytes > 0 ? bytes : 0.0;
    return QVFootageNodeWrapper::fileSizeText(static_cast<std::uint64_t>(std::min(b, 1.8e19)));
}

std::string QVFileSummaryController::dataRateAsString(double bytesPerSecond)
{
    if (bytesPerSecond == 0)
        return summaryDash();
    return QVFootageNodeWrapper::dataRateText(bytesPerSecond);
}

std::string QVFileSummaryController::dateAsString(double secondsSince1970)
{
    return QVFootageNodeWrapper::dateText(secondsSince1970);
}

void QVFileSummaryController::update()
{
    QVFootage* f = footage();
    // The document serves only as a condition here. Without it or the footage, the fields keep the
    // texts they had.
    if (!document() || !f)
        return;

    // A missing file shows neither picture nor sound.
    const bool missing = f->getIsFileMissing();
    const bool video = f->getLayers() != 0 && !missing;
    const bool audio = f->getAudioTracks() != 0 && !missing;

    // The name: the file's, or that of the package holding it.
    const std::string path = f->getAsFileSystemString().toUTF8();
    const std::string folder = summaryFolderOf(path);
    // When the folder is itself a file package, the package stands for the file: for
    // "/Media/A.pkg/clip.mov" the name becomes "A.pkg" and the location "/Media/A.pkg".
    const bool inPackage = !path.empty() && !folder.empty() && QVFootageNodeWrapper::isFilePackageAtPath(folder);
    std::string name;
    if (missing)
        name = summaryLastComponent(summaryPlainPath(f->getMissingFileURL().toUTF8()));
    else if (!path.empty() && inPackage)
        name = summaryLastComponent(folder);
    else if (!path.empty())
        name = summaryLastComponent(path);
    // The footage's own file name is the fallback when no path or missing-file URL gave a name.
    if (name.empty())
        name = f->getFilename().toUTF8();
    summaryShow(_fileNameTextField, name);

    // The format, and for a picture its codec, depth and colour space.
    summaryShow(_formatTextField, video || audio ? summaryOrDash(f->getKindName()) : summaryDash());
    summaryShow(_encodraTextField, video ? summaryOrDash(f->getCodecName()) : summaryDash());
    summaryShow(_depthTextField, video ? summaryOrDash(f->getDepthName()) : summaryDash());
    summaryShow(_colorSpaceTextField, video ? summaryOrDash(f->getColorSpaceDescription()) : summaryDash());

    // The duration: a timecode on the footage's own frame grid, or the
    // sound's length.
    std::string duration = summaryDash();
    if (video) {
        double rate = f->getUserFrameRate();
        // The user's frame rate wins if it is usable. Written as a negated comparison, the test
        // also rejects NaN, and the footage's own rate is then taken.
        if (!(rate > 0) || !std::isfinite(rate))
            rate = f->getFrameRate();
        QVTimecodeFormatterToo formatter;
        formatter.setIsDuration(true);
        WGVideoTimecode grid;
        // The grid needs a whole number of frames per second, so 29.97 becomes 30 and 90 frames
        // make three seconds. A rate that rounds to 0 is raised to 1, since it becomes the
        // timescale of the frame duration.
        grid.frameDuration = CMTimeMake(1, std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate))));
        grid.dropFrame = false;
        formatter.setDefaultObjectPrototype(grid);
        duration = formatter.stringForObjectValue(grid.atFrame(static_cast<std::int64_t>(f->getFrames())));
    } else if (audio) {
        duration = secondsToHHMMSS(f->getSeconds());
    }
    summaryShow(_durationTextField, duration);

    // The frame rate of moving pictures, and the frame size.
    if (video && f->getFrames() > 1) {
        char rate[64];
        // The "%g" format drops trailing zeros, so 25.0 reads "25" and 29.97 stays "29.97". The
        // space at the end separates the number from the localized unit.
        std::snprintf(rate, sizeof rate, "%g ", f->getFrameRate());
        summaryShow(_frameRateTextField, rate + QVLocalizedUTF8("Media Info fps"));
    } else {
        summaryShow(_frameRateTextField, summaryDash());
    }
    if ((f->getDisplayWidth() != 0 || f->getDisplayHeight() != 0) && f->getLayers() != 0) {
        char size[64];
        std::snprintf(size, sizeof size, "%d x %d", static_cast<int>(f->getDisplayWidth()),
                      static_cast<int>(f->getDisplayHeight()));
        summaryShow(_frameSizeTextField, size);
    } else {
        summaryShow(_frameSizeTextField, summaryDash());
    }

    // The sound: its sample rate, bit depth and channels, and codec.
    if (audio) {
        char rate[64];
        // Hertz become kilohertz with two decimals: 44100 gives "44.10". The sound fields describe
        // the track at index 0 only, however many tracks there are.
        std::snprintf(rate, sizeof rate, "%.2lf ", f->getAudioSampleRate(0) / 1000.0);
        summaryShow(_audioSampleRateTextField, rate + QVLocalizedUTF8("Media Info kHz"));
        summaryShow(_audioBitDepthTextField,
             QVFootageNodeWrapper::audioFormatText(f->getAudioBytesPerSample(0), f->getAudioChannels(0)));
        summaryShow(_audioFormatTextField, summaryOrDash(f->getAudioCodecName(0)));
    } else {
        summaryShow(_audioSampleRateTextField, summaryDash());
        summaryShow(_audioBitDepthTextField, summaryDash());
        summaryShow(_audioFormatTextField, summaryDash());
    }

    // The location and what the file system tells of it.
    std::string location;
    if (missing)
        location = summaryPlainPath(f->getMissingFileURL().toUTF8());
    else
        location = inPackage ? folder : path;
    QVFootageNodeWrapper::FileAttributes attributes;
    // For a clip inside a package the size and dates are looked up for the package folder,
    // matching the name and location shown. An empty location or a failed lookup puts dashes in
    // all three fields.
    if (!location.empty() && QVFootageNodeWrapper::fileAttributes(location, attributes)) {
        summaryShow(_fileSizeTextField, fileSizeAsString(static_cast<double>(attributes.size)));
        summaryShow(_createdTextField, dateAsString(attributes.created));
        summaryShow(_modifiedTextField, dateAsString(attributes.modified));
    } else {
        summaryShow(_fileSizeTextField, summaryDash());
        summaryShow(_createdTextField, summaryDash());
        summaryShow(_modifiedTextField, summaryDash());
    }

    // The plain path (there are no display names of path components).
    summaryShow(_filePathTextField, location);
}
