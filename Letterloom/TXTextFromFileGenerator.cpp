/*
 * Shows one line of a text file at a time, choosing it from the render time. loadFile splits the
 * file into _lines, and generateString reloads them when the modification time differs, turns the
 * time into a fraction of the extent and passes it through lineIndex and, if the random switch is
 * on, permutation. The settings are channels in one folder, created by makeChannels or found again
 * by ID in bindChannels. The lines are loaded and read under the group mutex, because renders and
 * reloads share them.
 */
#include <Letterloom/TXTextFromFileGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWMath.h>
#include <kernwell/KWRandom.h>
#include <kernwell/KWSerializerReadStream.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

namespace {

constexpr const char* kTxtfFolderKey = "Text From File Generator Name";

KWString txtfText(const char* key) { return QVLocalizedString(KWString(key)); }

// A missing folder, a missing child and a child of another type all give null, so users of the
// bound channels test them first.
template <class Channel>
Channel* txtfFind(QVChannelFolder* folder, std::uint32_t id)
{
    return folder ? dynamic_cast<Channel*>(folder->getChildWithID(id)) : nullptr;
}

bool txtfIsNewline(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// floor(x + 0.5 + 1e-7) as a 64-bit integer that saturates; NaN gives 0.
std::int64_t txtfRound(double x)
{
    // The extra 1e-7 lifts positions that arithmetic error left just under a half: 2.49999995
    // becomes 3.00000005 and rounds to 3, not 2.
    const double y = std::floor(x + 0.5 + 1e-7);
    if (std::isnan(y))
        return 0;
    // 2^63 is exact as a double while the largest int64 is not, so the test is against 2^63 with
    // >=. Casting a value outside the range would be undefined.
    if (y >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (y < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(y);
}

double txtfEase(double fraction, double easeIn, double easeOut, double end)
{
    double value = 0.0;
    KWMath::easeInOut(fraction, easeIn, easeOut, 0.0, end, &value, nullptr);
    return value;
}

} // namespace

const KWUUID TXTextFromFileGenerator::kFactoryID = KWUUID::fromWords64(0xE0DA4075D50D5EDFull, 0x73D201BFA15238EAull);

TXTextFromFileGenerator::TXTextFromFileGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXFileLoadingGenerator(factory, name, objectID)
{
    _folder = makeParameterFolder(kTxtfFolderKey, kFolderID);
    makeChannels();
}

TXTextFromFileGenerator::TXTextFromFileGenerator(const TXTextFromFileGenerator& source, std::uint32_t copyFlags)
    : TXFileLoadingGenerator(source, copyFlags), _lines(source._lines), _preview(source._preview)
{
    // The channel pointers are not taken from the source, since they would point into its folder;
    // bindChannels looks them up in this object's own folder.
    _folder = copyParameterFolder(source, kTxtfFolderKey, kFolderID);
    bindChannels();
    // copyParameterFolder may have made an empty folder. No speed channel then means no channels
    // yet, so the full set is created.
    if (!_speed)
        makeChannels();
}

TXTextFromFileGenerator::~TXTextFromFileGenerator() = default;

void TXTextFromFileGenerator::makeChannels()
{
    QVChannelFolder* f = _folder;
    _speed = new QVChannelEnum(0, txtfText("Text From File Generator Speed Enum"),
                               txtfText("Text From File Generator Speed"), f, kSpeedID, 0);
    _customSpeed = new QVChannelPercent(0.0, txtfText("Text From File Generator Custom Speed"), f, kCustomSpeedID, 0);
    _random = new QVChannelBool(false, txtfText("Text From File Generator Random"), f, kRandomID, 0);
    _seed = new QVChannelSeed(txtfText("Text From File Generator Random Seed"), f, kRandomSeedID, 0);
    // New generators use the eased curves. The channel is hidden, and parseBegin switches it off
    // for older projects.
    _eased = new QVChannelBool(true, KWString(), f, kEasedCurvesID, kQVChannelFlagHidden);
}

void TXTextFromFileGenerator::bindChannels()
{
    _speed = txtfFind<QVChannelEnum>(_folder, kSpeedID);
    _customSpeed = txtfFind<QVChannelPercent>(_folder, kCustomSpeedID);
    _random = txtfFind<QVChannelBool>(_folder, kRandomID);
    _seed = txtfFind<QVChannelSeed>(_folder, kRandomSeedID);
    _eased = txtfFind<QVChannelBool>(_folder, kEasedCurvesID);
}

// --- Lines ------------------------------------------------------------------------------------------

void TXTextFromFileGenerator::clearText() { _lines.clear(); }

std::vector<KWString> TXTextFromFileGenerator::splitLines(const KWString& text)
{
    const std::u16string& units = text.utf16();
    std::vector<KWString> lines;
    std::size_t start = 0;
    // The loop runs one step past the last unit so that the text after the final newline is stored
    // too. "a", CR, LF, "b" gives "a", "" and "b"; an empty text gives one empty line, so the
    // result has at least one entry.
    for (std::size_t i = 0; i <= units.size(); ++i)
        if (i == units.size() || txtfIsNewline(units[i])) {
            lines.push_back(KWString(units.substr(start, i - start)));
            start = i + 1;
        }
    return lines;
}

void TXTextFromFileGenerator::loadFile()
{
    // generateString calls this while it holds the same mutex, so the mutex must let its owner
    // lock it again.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    // The old lines go before reading, so a failed load leaves none behind and generateString then
    // writes no text.
    clearText();
    const std::string path = _url.getPath().toUTF8();
    KWString text;
    if (path.empty() || !readTextFile(path, text)) {
        _loaded = false;
        return;
    }
    _lines = splitLines(text);
    _modificationTime = modificationTime(path);
    _loaded = true;
}

bool TXTextFromFileGenerator::isMissingFile(KWString& path)
{
    // A generator for which no file was chosen does not count as missing one.
    if (_url.getFilename().empty())
        return false;
    path = _url.getPath();
    // O_NONBLOCK keeps the open from waiting if the path is a pipe without a writer. Any failure
    // to open counts as missing, including a lack of permission.
    const int fd = ::open(_url.getPath().toUTF8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

// Each case computes a fractional position y, which is rounded and limited at the end. Linear
// speed with Z = 0.25 and 10 lines gives y = 2.5 and index 3.
std::uint32_t TXTextFromFileGenerator::lineIndex(int speed, double Z, std::uint32_t N, double C, bool eased)
{
    if (N == 0)
        return 0;
    const double n = N;
    // Curves 1 to 3 divide by last, so an extent with as many frames as lines ends exactly on the
    // last line: its last frame has Z = (N - 1) / N, and x / last is 1. With one line last is 0
    // and the quotient infinite or NaN, but the clamp still leaves index 0.
    const double last = n - 1.0;
    const double x = Z * n;
    const double pi = std::numbers::pi;
    double y = 0.0;
    switch (speed) {
    case 0:
        y = x;
        break;
    case 1:
        // The eased curves take the position as a fraction of the lines.
        y = eased ? txtfEase(x / last, 1.0, 0.0, last) : (1.0 - std::cos(pi * x / last * 0.5)) * last;
        break;
    case 2:
        y = eased ? txtfEase(x / last, 0.0, 1.0, last) : std::sin(pi * x / last * 0.5) * last;
        break;
    case 3:
        y = eased ? txtfEase(x / last, 0.5, 0.5, last) : (std::sin(pi * x / last - pi / 2.0) * 0.5 + 0.5) * last;
        break;
    case 4:
        // Starts slowly and speeds up: Z = 0.5 with 10 lines gives 2.5, index 3. Case 5 mirrors it
        // and gives 7.5, index 8.
        y = n * Z * Z;
        break;
    case 5:
        y = n * (1.0 - (Z - 1.0) * (Z - 1.0));
        break;
    case 6:
        // The custom speed replaces the time fraction altogether. C = 1 gives N, which the clamp
        // brings back to the last line.
        y = n * C;
        break;
    default:
        return 0;
    }
    const std::int64_t index = txtfRound(y);
    // Clamping happens while the index is still signed; a negative position would otherwise wrap
    // to a huge unsigned value.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(index, 0, std::int64_t(N) - 1));
}

// The order depends on nothing but N and the seed, so each frame can rebuild it and still agree
// with the others. Every line appears exactly once.
std::vector<std::uint32_t> TXTextFromFileGenerator::permutation(std::uint32_t N, std::uint32_t seed)
{
    std::vector<std::uint32_t> p(N);
    for (std::uint32_t i = 0; i < N; ++i)
        p[i] = i;
    KWRand48 random(seed);
    for (std::uint32_t i = 1; i < N; ++i) {
        // k lies in 0 to i, so an entry may stay where it is. For i = 2 a draw of 7 gives k = 1
        // and swaps entries 2 and 1.
        const std::uint32_t k = random.next31() % (i + 1);
        std::swap(p[i], p[k]);
    }
    return p;
}

void TXTextFromFileGenerator::generateString(KWString& out, const QVRenderParams& params)
{
    const CMTime t = params.getTime();
    if (!isWithinExtent(t))
        return;
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (_lines.empty())
        return;
    // Preview lines are samples set by getPreviewSceneNode and have no file behind them, so the
    // file checks would replace them with the missing-file text.
    if (!_preview) {
        const std::string path = _url.getPath().toUTF8();
        const std::optional<std::int64_t> modified = modificationTime(path);
        // The lines are kept while the file is gone; if it returns with the same modification time
        // they are shown again without a reload.
        if (!modified) {
            out = QVLocalizedString(KWString("Text From File Generator Missing File"));
            return;
        }
        if (modified != _modificationTime)
            loadFile();
        // The reload may have failed and left no lines to index.
        if (_lines.empty())
            return;
    }
    const KWTimeRange extent = getTimeExtent();
    const double d = CMTimeGetSeconds(getGeneratorFrameDuration());
    // Position and length are counted in frames. With an extent from 1 s lasting 2 s at 30 frames
    // per second, t = 1.5 s gives e = 15, T = 60 and Z = 0.25. isWithinExtent has already ruled
    // out an extent shorter than a frame, so T is not zero.
    const double e = (CMTimeGetSeconds(t) - CMTimeGetSeconds(extent.start)) / d;
    const double T = CMTimeGetSeconds(extent.duration) / d;
    const double Z = e / T;
    const auto N = static_cast<std::uint32_t>(_lines.size());
    // Speed, seed and both switches are read at time zero and hold for the whole layer; the custom
    // speed alone is read at t, since it is animated.
    const int speed = _speed ? static_cast<int>(_speed->getValueAsUint(kCMTimeZero)) : 0;
    const double C = _customSpeed ? _customSpeed->getValueAsDouble(t) : 0.0;
    const bool eased = !_eased || _eased->getValueAsDouble(kCMTimeZero) != 0.0;
    std::uint32_t index = lineIndex(speed, Z, N, C, eased);
    // lineIndex stays below N, so the index is valid both in the shuffled order and in _lines.
    if (_random && _random->getValueAsDouble(kCMTimeZero) != 0.0)
        index = permutation(N, _seed ? _seed->getValueAsUint(kCMTimeZero) : 0)[index];
    out = _lines[index];
}

// --- Scene, preview, file ---------------------------------------------------------------------------

void TXTextFromFileGenerator::didAddToScene(QVScene* scene)
{
    TXFileLoadingGenerator::didAddToScene(scene);
    if (!_customSpeed)
        return;
    // Read after the base insertion, because TXTextGenerator's part of it changes the extent.
    const KWTimeRange extent = getTimeExtent();
    // The last frame starts one frame before the end: 10 s at 30 frames per second gives 299/30 s.
    const CMTime last =
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getGeneratorFrameDuration());
    _customSpeed->addKeypointAt(extent.start);
    _customSpeed->addKeypointAt(last);
    _customSpeed->setValue(extent.start, 0.0);
    _customSpeed->setValue(last, 1.0);
}

QVSceneNode* TXTextFromFileGenerator::getPreviewSceneNode()
{
    QVSceneNode* node = makePreviewNode(kFactoryID, 24.0);
    // A null node fails this cast as well, and null is then returned.
    if (auto* preview = dynamic_cast<TXTextFromFileGenerator*>(node)) {
        preview->setPreview(true);
        preview->_lines = {QVLocalizedString(KWString("Text From File Generator Preview String 1")),
                           QVLocalizedString(KWString("Text From File Generator Preview String 2")),
                           QVLocalizedString(KWString("Text From File Generator Preview String 3"))};
    }
    return node;
}

bool TXTextFromFileGenerator::parseBegin(KWSerializerReadStream& stream)
{
    // Version 4 turns the eased curves off, so lineIndex uses its sine and cosine formulas;
    // version 5 keeps the default.
    if (stream.getMajorVersion() <= 4 && _eased)
        _eased->setValueAndIgnoreRecordOption(kCMTimeZero, 0.0);
    return TXFileLoadingGenerator::parseBegin(stream);
}
