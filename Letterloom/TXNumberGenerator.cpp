/*
 * Turns a point in time into the number shown as text: counted across the generator's extent,
 * picked pseudo-randomly, or read from a keyframed value. Settings live in channels under one
 * parameter folder, which the constructors create or look up again by ID. For each frame
 * generateString reads them, has computeValue produce a double, then writes hexadecimal or binary
 * digits itself or passes the number to the formatter. The locale is guarded by the group mutex in
 * its accessors and during parsing, and is saved with the project as its own element. Start and
 * End take defaults from the first frame number and, once a scene exists, from the extent's
 * length.
 */
#include <Letterloom/TXNumberGenerator.h>

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <typeset/TSLocale.h>
#include <typeset/TSNumberFormatter.h>

#include <kernwell/KWRandom.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kTxngFolderKey = "Text Number Generator Name";
constexpr std::uint32_t kTxngRegionTag = 600;
constexpr std::uint32_t kTxngRegionValueAttr = 1;

// writeBody and the parser share this table. parseElement recognises it by address, so both sides
// must use this very array and not a copy with equal rows. The second row ties the attribute to
// the region tag, and the row of nulls closes the table.
const KWScope kTxngScope[] = {
    {"region", kTxngRegionTag, 0},
    {"value", kTxngRegionTag, kTxngRegionValueAttr},
    {nullptr, 0, 0},
};

KWString txngText(const char* key) { return QVLocalizedString(KWString(key)); }

// Falls back to 0 when there is no preference manager, which didAddToScene then treats as
// numbering from zero.
double txngFirstFrameNumber()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? preferences->getFirstFrameNumber() : 0.0;
}

// Null when the folder is missing, when no child has the ID, or when the child is of another
// channel type. The readers below accept null, so a channel that was not found reads as false or 0
// instead of crashing.
template <class Channel>
Channel* txngFind(QVChannelFolder* folder, std::uint32_t id)
{
    return folder ? dynamic_cast<Channel*>(folder->getChildWithID(id)) : nullptr;
}

bool txngBool(const QVChannelBool* channel, const CMTime& t)
{
    return channel && channel->getValueAsDouble(t) != 0.0;
}

double txngDouble(const QVChannel* channel, const CMTime& t) { return channel ? channel->getValueAsDouble(t) : 0.0; }

std::uint32_t txngUint(const QVChannel* channel, const CMTime& t) { return channel ? channel->getValueAsUint(t) : 0; }

// The decimal words of spelled-out numbers, by language: the word the
// generator looks for first, then the one ICU's rules write where they
// differ; whether the word stands between spaces.
struct TxngDecimalWord {
    const char* language;
    std::u16string_view word;
    std::u16string_view icuWord;
    bool spaced;
};

// The first row doubles as the fallback: trimSpelledDecimals starts from it and keeps it when no
// language matches, so English has to stay on top.
const TxngDecimalWord kTxngDecimalWords[] = {
    {"en", u"point", u"point", true},     {"es", u"punto", u"coma", true},
    {"de", u"komma", u"Komma", true},     {"fr", u"virgule", u"virgule", true},
    {"ja", u"\u30FB", u"\u30FB", false},
};

} // namespace

const KWUUID TXNumberGenerator::kFactoryID = KWUUID::fromWords64(0x92EE4A346D5E3B5Eull, 0xA700D6A19864EB75ull);

// --- Construction ---------------------------------------------------------------------------------

TXNumberGenerator::TXNumberGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextGenerator(factory, name, objectID), _formatter(std::make_unique<TSNumberFormatter>()),
      _locale(TSLocale::current())
{
    _folder = makeParameterFolder(kTxngFolderKey, kFolderID);
    makeChannels();
    updateFormatter();
}

// The copy gets a formatter of its own, because generateString changes its settings on every call.
// Carrying over _endInitialized keeps didAddToScene from resetting an End value that was already
// set up in the source.
TXNumberGenerator::TXNumberGenerator(const TXNumberGenerator& source, std::uint32_t copyFlags)
    : TXTextGenerator(source, copyFlags), _formatter(std::make_unique<TSNumberFormatter>()),
      _locale(source._locale), _endInitialized(source._endInitialized)
{
    _folder = copyParameterFolder(source, kTxngFolderKey, kFolderID);
    bindChannels();
    // The animate channel speaks for the whole set: if the copied folder does not hold it, all
    // channels are created afresh.
    if (!_animate)
        makeChannels();
    updateFormatter();
}

TXNumberGenerator::~TXNumberGenerator() = default;

// Needs _folder to be set, since every channel is created as its child. The IDs given here are the
// ones bindChannels searches for, so the two methods must change together.
void TXNumberGenerator::makeChannels()
{
    QVChannelFolder* f = _folder;
    _animate = new QVChannelBool(true, txngText("Text Number Generator Animate"), f, kAnimateID, 0);
    // The one channel read at the frame's own time; computeValue and generateString read the
    // others at time zero, so keyframes on those would not animate the number.
    _value = new QVChannelDouble(0.0, txngText("Text Number Generator Value"), f, kValueID, 0);
    _start = new QVChannelDouble(0.0, txngText("Text Number Generator Start"), f, kStartID, 0);
    // The default has to be in place before the reset, which then brings the channel from its
    // initial 0 to the first frame number.
    _start->setDefaultValue(txngFirstFrameNumber());
    _start->reset();
    _start->setKeyframable(false);
    _end = new QVChannelDouble(0.0, txngText("Text Number Generator End"), f, kEndID, 0);
    _end->setKeyframable(false);
    _style = new QVChannelEnum(0, txngText("Text Number Generator Style Enum"), txngText("Text Number Generator Style"),
                               f, kStyleID, 0);
    _precision = new QVChannelUint32(0, txngText("Text Number Generator Precision"), f, kPrecisionID, 0);
    _precision->setMin(0);
    _precision->setMax(10);
    _precision->setKeyframable(false);
    _minimumDigits = new QVChannelUint32(0, txngText("Text Number Generator Minimum Digits"), f, kMinimumDigitsID, 0);
    _minimumDigits->setMin(1);
    _minimumDigits->setMax(10);
    _minimumDigits->setKeyframable(false);
    _thousands =
        new QVChannelBool(true, txngText("Text Number Generator Thousands Separator"), f, kThousandsSeparatorID, 0);
    _thousands->setKeyframable(false);
    _capitalize = new QVChannelBool(false, txngText("Text Number Generator Capitalize"), f, kCapitalizeID, 0);
    _random = new QVChannelBool(false, txngText("Text Number Generator Random"), f, kRandomID, 0);
    _seed = new QVChannelSeed(txngText("Text Number Generator Random Seed"), f, kRandomSeedID, 0);
    _hold = new QVChannelUint32(txngText("Text Number Generator Random Hold Frame"), f, kRandomHoldFrameID, 0);
    _hold->setMin(1);
    _hold->setSliderMax(1000);
    _hold->setKeyframable(false);
}

void TXNumberGenerator::bindChannels()
{
    _animate = txngFind<QVChannelBool>(_folder, kAnimateID);
    _value = txngFind<QVChannelDouble>(_folder, kValueID);
    _start = txngFind<QVChannelDouble>(_folder, kStartID);
    _end = txngFind<QVChannelDouble>(_folder, kEndID);
    _style = txngFind<QVChannelEnum>(_folder, kStyleID);
    _precision = txngFind<QVChannelUint32>(_folder, kPrecisionID);
    _minimumDigits = txngFind<QVChannelUint32>(_folder, kMinimumDigitsID);
    _thousands = txngFind<QVChannelBool>(_folder, kThousandsSeparatorID);
    _capitalize = txngFind<QVChannelBool>(_folder, kCapitalizeID);
    _random = txngFind<QVChannelBool>(_folder, kRandomID);
    _seed = txngFind<QVChannelSeed>(_folder, kRandomSeedID);
    _hold = txngFind<QVChannelUint32>(_folder, kRandomHoldFrameID);
}

QVSceneNode& TXNumberGenerator::operator=(const QVSceneNode& source)
{
    TXTextGenerator::operator=(source);
    // Only another number generator has a locale to take over. getLocale releases the source's
    // lock before setLocale takes this object's, so the two are not held together here.
    if (const auto* other = dynamic_cast<const TXNumberGenerator*>(&source))
        if (other != this)
            setLocale(other->getLocale());
    return *this;
}

// --- Locale -------------------------------------------------------------------------------------------

void TXNumberGenerator::setLocale(const TSLocaleRef& locale)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    // An equal locale leaves early so that no empty undo step is recorded. If either side is null
    // the comparison is skipped and the assignment goes through with an undo step.
    if (_locale && locale && *_locale == *locale)
        return;
    // Must come before the assignment, while _locale still holds the value to return to.
    recordLocaleUndo(_locale);
    _locale = locale;
}

TSLocaleRef TXNumberGenerator::getLocale() const
{
    // The cast is needed only because this method is const while the mutex getter is not; nothing
    // else is changed.
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXNumberGenerator*>(this)->getGroupMutex());
    return _locale;
}

// setLocale and parsing leave the formatter alone. Their change reaches it here, since
// generateString calls this before each formatting.
void TXNumberGenerator::updateFormatter()
{
    const std::uint32_t style = _style ? _style->getValueAsUint(kCMTimeZero) : 0;
    _formatter->setNumberStyle(platformStyleForStyle(style));
    _formatter->setLocale(_locale);
}

int TXNumberGenerator::platformStyleForStyle(std::uint32_t style)
{
    // Unsigned arithmetic makes one comparison cover both ends: 0 wraps to 4294967295 and fails, 1
    // to 4 pass and become 2 to 5, and 5 or more yields 0.
    return style - 1u < 4u ? static_cast<int>(style) + 1 : 0;
}

// --- Generation ---------------------------------------------------------------------------------------

std::uint32_t TXNumberGenerator::low32Bits(double v)
{
    // NaN must be caught first: it fails both range comparisons below, and casting it to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    std::int64_t whole;
    // 2^63 is exactly representable; anything at or past it saturates.
    if (v >= 9223372036854775808.0)
        whole = std::numeric_limits<std::int64_t>::max();
    else if (v < -9223372036854775808.0)
        whole = std::numeric_limits<std::int64_t>::min();
    else
        whole = static_cast<std::int64_t>(v);
    // Keeps the two's complement bits, so -1.0 gives 0xFFFFFFFF and 4294967296.0 gives 0. A value
    // saturated at the top gives 0xFFFFFFFF, one saturated at the bottom gives 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

// Cuts a spelled-out number to the wanted count of decimal words. "three point one four" with
// precision 1 becomes "three point one", and with precision 0 "three". Text without a decimal word
// comes back unchanged. Words are counted by spaces, so decimals written without spaces count as a
// single word.
std::u16string TXNumberGenerator::trimSpelledDecimals(const std::u16string& s, const std::string& localeIdentifier,
                                                      std::uint32_t precision)
{
    const std::string language = TSLocale(localeIdentifier).language();
    const TxngDecimalWord* entry = &kTxngDecimalWords[0];
    for (const TxngDecimalWord& candidate : kTxngDecimalWords)
        if (language == candidate.language)
            entry = &candidate;
    std::u16string_view word = entry->word;
    std::size_t p = s.find(word);
    if (p == std::u16string::npos && entry->icuWord != entry->word) {
        // Remembering which spelling matched matters twice: its length places the tail, and the
        // same spelling is written back into the result.
        word = entry->icuWord;
        p = s.find(word);
    }
    if (p == std::u16string::npos)
        return s;
    std::size_t headEnd = p;
    if (entry->spaced && headEnd > 0 && s[headEnd - 1] == u' ')
        --headEnd;
    std::u16string result = s.substr(0, headEnd);
    if (precision == 0)
        return result;
    std::size_t tailStart = p + word.size();
    if (entry->spaced && tailStart < s.size() && s[tailStart] == u' ')
        ++tailStart;
    std::vector<std::u16string> words;
    const std::u16string tail = s.substr(std::min(tailStart, s.size()));
    std::size_t at = 0;
    // An empty tail skips the loop, as there is nothing to split. A trailing space leaves `at`
    // equal to the size, which is still a valid start for find and ends the loop with one empty
    // word.
    while (at <= tail.size() && !tail.empty()) {
        const std::size_t space = tail.find(u' ', at);
        words.push_back(tail.substr(at, space == std::u16string::npos ? std::u16string::npos : space - at));
        if (space == std::u16string::npos)
            break;
        at = space + 1;
    }
    result += u' ';
    result += word;
    for (std::size_t i = 0; i < words.size() && i < precision; ++i) {
        result += u' ';
        result += words[i];
    }
    return result;
}

// Here t is the time asked for, d the length of one frame, S the start of the extent and D its
// duration. With animation off only the value channel counts; random comes next, and the linear
// count is what remains.
double TXNumberGenerator::computeValue(const CMTime& t, const CMTime& d, const CMTime& S, const CMTime& D,
                                       std::uint32_t precision)
{
    if (!txngBool(_animate, kCMTimeZero))
        return txngDouble(_value, t);
    double start = txngDouble(_start, kCMTimeZero);
    double end = txngDouble(_end, kCMTimeZero);
    if (txngBool(_random, kCMTimeZero)) {
        const std::uint32_t seed = txngUint(_seed, kCMTimeZero);
        const std::uint32_t hold = txngUint(_hold, kCMTimeZero);
        const double frames = CMTimeGetSeconds(t) / CMTimeGetSeconds(d);
        std::uint32_t n = low32Bits(std::trunc(frames));
        // Integer division gives neighbouring frames the same hash input: with a hold of 5, frames
        // 10 to 14 all become 2 and show one number. Frames are counted from time zero, not from
        // the extent's start. The test guards against division by zero when the channel is
        // missing.
        if (hold != 0)
            n /= hold;
        // The hash depends only on the held frame and the seed, so rendering a frame again, in any
        // order, repeats its number. Read as signed it spans about -1 to 1, which the next line
        // maps onto Start to End: a hash of 0 between 0 and 100 gives 50.
        const double r = static_cast<double>(static_cast<std::int32_t>(KWRandom::hashTEA(n, seed))) / 2147483647.0;
        return start + (end - start) * (r + 1.0) * 0.5;
    }
    // A one-frame extent has no span to count over: it shows Start.
    const double span = CMTimeGetSeconds(D) - CMTimeGetSeconds(d);
    // The last frame begins at S + D - d, so dividing by D - d makes it reach exactly 1. In an
    // extent of 10 frames, frame 9 yields 9/9 and shows End.
    double f = span > 0.0 ? (CMTimeGetSeconds(t) - CMTimeGetSeconds(S)) / span : 0.0;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0, along with
    // times before the start.
    if (!(f >= 0.0))
        f = 0.0;
    f = std::min(f, 1.0);
    // Without decimals the formatter rounds down, so the larger end is widened by almost one.
    // Counting 0 to 9 then runs to 9.9999 and gives 9 its share of frames instead of the last
    // instant only. A full 1 would overshoot to 10. Counting down widens Start for the same
    // reason, and equal ends still floor to the same number.
    if (precision == 0) {
        if (end > start)
            end += 0.9999;
        else
            start += 0.9999;
    }
    return f * (end - start) + start;
}

// Outside the extent `out` is left as it was, not cleared.
void TXNumberGenerator::generateString(KWString& out, const QVRenderParams& params)
{
    const CMTime t = params.getTime();
    if (!isWithinExtent(t))
        return;
    const KWTimeRange extent = getTimeExtent();
    const CMTime d = getGeneratorFrameDuration();
    updateFormatter();
    const std::uint32_t precision = txngUint(_precision, kCMTimeZero);
    const std::uint32_t minimumDigits = txngUint(_minimumDigits, kCMTimeZero);
    const std::uint32_t style = _style ? _style->getValueAsUint(kCMTimeZero) : 0;

    double v = computeValue(t, d, extent.start, extent.duration, precision);
    if (style == kStylePercent)
        v /= 100.0;

    static constexpr char kHex[] = "0123456789ABCDEF";
    if (style == kStyleHexadecimal) {
        // Always eight digits after the prefix: 255 becomes 0x000000FF and -1 becomes 0xFFFFFFFF.
        // This branch and the binary one return before the formatter, so grouping, minimum digits
        // and capitalization do not affect them.
        const std::uint32_t bits = low32Bits(v);
        std::u16string text = u"0x";
        for (int shift = 28; shift >= 0; shift -= 4)
            text += static_cast<char16_t>(kHex[(bits >> shift) & 0xF]);
        out = KWString(text);
        return;
    }
    if (style == kStyleBinary) {
        const std::uint32_t bits = low32Bits(v);
        std::u16string text;
        for (int bit = 31; bit >= 0; --bit)
            text += (bits >> bit) & 1u ? u'1' : u'0';
        out = KWString(text);
        return;
    }

    // Equal maximum and minimum fix the number of decimals, which keeps the text from changing
    // length as trailing zeros come and go. These settings persist in the shared formatter, so
    // each call sets them all again.
    _formatter->setMaximumFractionDigits(static_cast<int>(precision));
    _formatter->setMinimumFractionDigits(static_cast<int>(precision));
    _formatter->setRoundingMode(precision != 0 ? TSNumberFormatter::kRoundHalfUp : TSNumberFormatter::kRoundFloor);
    _formatter->setUsesGroupingSeparator(txngBool(_thousands, kCMTimeZero));
    _formatter->setGroupingSize(3);
    _formatter->setPaddingCharacter(u"0");
    // The width counts the whole text, so decimals and their separator are added to the minimum
    // digits: precision 2 with 3 minimum digits gives 6, as in 003.14.
    _formatter->setFormatWidth(static_cast<int>(precision != 0 ? precision + minimumDigits + 1 : minimumDigits));
    std::u16string text = _formatter->stringFromNumber(v);
    if (txngBool(_capitalize, kCMTimeZero))
        text = TSNumberFormatter::capitalized(text, _locale);
    if (style == kStyleSpellOut)
        text = trimSpelledDecimals(text, _locale ? _locale->identifier() : std::string(), precision);
    out = KWString(text);
}

// --- Scene --------------------------------------------------------------------------------------------

void TXNumberGenerator::didAddToScene(QVScene* scene)
{
    TXTextGenerator::didAddToScene(scene);
    // End is set up only once, so adding the node to a scene again does not overwrite it.
    if (_endInitialized || !scene || !_end)
        return;
    const double frames = CMTimeGetSeconds(getTimeExtent().duration) / CMTimeGetSeconds(getGeneratorFrameDuration());
    const double first = txngFirstFrameNumber();
    // Chosen so that a default count advances by one per frame: for 240 frames, numbering from 0
    // ends at 239 and numbering from 1 ends at 240.
    _end->setDefaultValue(first == 0.0 ? frames - 1.0 : frames);
    _end->reset();
    _endInitialized = true;
}

QVSceneNode* TXNumberGenerator::getPreviewSceneNode() { return makePreviewNode(kFactoryID, 24.0); }

// --- Project file ---------------------------------------------------------------------------------------

void TXNumberGenerator::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    TXTextGenerator::writeBody(stream, flag1, flag2, flag3);
    const TSLocaleRef locale = getLocale();
    // With no locale the region element is left out, and a reader then keeps the locale it was
    // constructed with.
    if (!locale)
        return;
    stream.pushScope(kTxngScope);
    stream.startElement(kTxngRegionTag);
    stream.writeAttribute(kTxngRegionValueAttr, KWString(locale->identifier()));
    stream.endElement();
    stream.popScope();
}

bool TXNumberGenerator::parseBegin(KWSerializerReadStream& stream)
{
    TXTextGenerator::parseBegin(stream);
    // Elements must be read under this table for parseElement to accept them as its own.
    stream.pushScope(kTxngScope);
    return true;
}

bool TXNumberGenerator::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == kTxngScope && element.getTag() == kTxngRegionTag) {
        KWString value;
        // A locale read from the file replaces the one of construction
        // without an undo step.
        if (stream.getAttributeAsString(element, kTxngRegionValueAttr, value)) {
            std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
            _locale = TSLocale::make(value.toUTF8());
        }
    }
    // The base class sees every element, the region included, and its result alone is returned.
    return TXTextGenerator::parseElement(stream, element);
}

bool TXNumberGenerator::parseEnd(KWSerializerReadStream& stream) { return TXTextGenerator::parseEnd(stream); }
