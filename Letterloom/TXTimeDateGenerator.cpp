/*
 * Produces the text of a layer that shows a date or time. Moments travel as seconds since the
 * formatter's reference date: generateString takes one from the Value channel, or runs from Start
 * to End when Animate is on, cuts it to the chosen unit, formats it and may pad lone digits. The
 * channels live in a parameter folder that both constructors fill through makeChannels, and End
 * gets its first value when the layer joins a scene. The locale is guarded by the group mutex,
 * saved with the project and read back by parseElement.
 */
#include <Letterloom/TXTimeDateGenerator.h>

#include <typeset/TSLocale.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVLocking.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>
#include <kernwell/KWTime.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>

#include <cmath>
#include <cstdio>
#include <mutex>

// writeBody and parseElement use these numbers, 1 for the element and 1 for its attribute, so a
// change here must be made in those calls too. The null name ends the table.
const KWScope TXTimeDateGeneratorScope[] = {
    {"region", 1, 0},
    {"value", 1, 1},
    {nullptr, 0, 0},
};

const KWUUID TXTimeDateGenerator::kFactoryID{0x5459A366u, 0xBE234379u, 0xB5BED117u, 0x06CBF91Au};

namespace {

constexpr std::uint64_t kAlwaysSaveFlag = 0x100000000ull;

KWString tdText(const char* key) { return QVLocalizedString(key); }

template <class T, class Make>
T* tdAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // The cast also fails for a child of another type, and then a new channel is made. The lookup
    // and the make callback must use the same ID, or a copy would not find its copied channel.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

/// The channel records the generator's channels share, made once when the
/// framework loads and kept for the life of the process.
struct TdRecords {
    const QVChannelImpl* style = new QVChannelImpl(new QVCurveEnum(2), 2, 0, true);
    const QVChannelImpl* moment = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
    const QVChannelInfo* valueInfo = new QVChannelInfo(0, 100, 1, 0.01, 60, "");
};

const TdRecords& tdRecords()
{
    // The records are never deleted, so channels destroyed while the process exits can still refer
    // to them.
    static const TdRecords* const r = new TdRecords;
    return *r;
}

[[maybe_unused]] const TdRecords& kTdRecordsAtLoad = tdRecords();

bool tdIsASCIIDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The generator's parameter folder in the layer's object folder (the
/// folder the project file keeps): a copy's copied one, else a new one.
QVChannelFolder* tdParameterFolder(QVSceneNode& node, std::uint32_t id)
{
    QVChannelFolder& object = node.getObjectFolder();
    if (auto* existing = dynamic_cast<QVChannelFolder*>(object.getChildWithID(id)))
        return existing;
    return new QVChannelFolder(QVChannelFolder_Factory::getInstance(), QVLocalizedString(KWString("Text Time Date Generator Name")), &object,
                               id, 0x1000);
}

} // namespace

// --- Construction ---------------------------------------------------------------------------------

TXTimeDateGenerator::TXTimeDateGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextGenerator(factory, name, objectID), _formatter(std::make_unique<TSDateFormatter>()),
      _locale(TSLocale::preferred())
{
    _folder = tdParameterFolder(*this, kFolderID);
    makeChannels(true);
}

// The formatter is created anew because generateString rewrites its styles and pattern; sharing it
// would let one generator change another's text. _endInitialized comes along so that didAddToScene
// leaves the copied End as it is.
TXTimeDateGenerator::TXTimeDateGenerator(const TXTimeDateGenerator& source, std::uint32_t copyFlags)
    : TXTextGenerator(source, copyFlags), _formatter(std::make_unique<TSDateFormatter>()),
      _locale(source.getLocale()), _endInitialized(source._endInitialized)
{
    _folder = tdParameterFolder(*this, kFolderID);
    // `false` keeps the moments of the copied channels instead of stamping them with the present
    // one.
    makeChannels(false);
}

TXTimeDateGenerator::~TXTimeDateGenerator() = default;

void TXTimeDateGenerator::makeChannels(bool fresh)
{
    const TdRecords& r = tdRecords();
    QVChannelFolder& f = *_folder;
    _animate = tdAdopt<QVChannelBool>(f, kAnimateID, [&] {
        return new QVChannelBool(false, tdText("Text Time Date Generator Animate"), &f, kAnimateID, 0);
    });
    _value = tdAdopt<QVChannelDouble>(f, kValueID, [&] {
        return new QVChannelDouble(tdText("Text Time Date Generator Value"), &f, kValueID, 0, nullptr, r.valueInfo);
    });
    _start = tdAdopt<QVChannelDouble>(f, kStartID, [&] {
        return new QVChannelDouble(tdText("Text Time Date Generator Start"), &f, kStartID, 0, r.moment);
    });
    _end = tdAdopt<QVChannelDouble>(f, kEndID, [&] {
        return new QVChannelDouble(tdText("Text Number Generator End"), &f, kEndID, 0, r.moment);
    });
    _padding = tdAdopt<QVChannelBool>(f, kPaddingID, [&] {
        return new QVChannelBool(false, tdText("Text Time Date Generator Padding"), &f, kPaddingID, 0);
    });
    _units = tdAdopt<QVChannelEnum>(f, kUnitsID, [&] {
        return new QVChannelEnum(0, tdText("Text Time Date Generator Units Enum"),
                                 tdText("Text Time Date Generator Units"), &f, kUnitsID, 0);
    });
    _timeStyle = tdAdopt<QVChannelEnum>(f, kTimeStyleID, [&] {
        return new QVChannelEnum(2, tdText("Text Time Date Generator Time Style Enum"),
                                 tdText("Text Time Date Generator Time Style"), &f, kTimeStyleID, 0, r.style);
    });
    _dateStyle = tdAdopt<QVChannelEnum>(f, kDateStyleID, [&] {
        return new QVChannelEnum(2, tdText("Text Time Date Generator Date Style Enum"),
                                 tdText("Text Time Date Generator Date Style"), &f, kDateStyleID, 0, r.style);
    });
    _updateTime = tdAdopt<QVChannelEnum>(f, kUpdateTimeID, [&] {
        return new QVChannelEnum(0, tdText("Text Time Date Generator Update Time Enum"),
                                 tdText("Text Time Date Generator Update Time"), &f, kUpdateTimeID, 0);
    });
    if (fresh) {
        // The moment of construction; saved even while it equals its default,
        // which differs on the next load.
        const double moment = now();
        // End is left out: it depends on the layer's duration and is set by didAddToScene.
        for (QVChannelDouble* c : {_value, _start}) {
            c->setValue(kCMTimeZero, moment, false);
            c->setDefaultValue(moment);
            c->setFlag(kAlwaysSaveFlag);
        }
    }
}

double TXTimeDateGenerator::now()
{
    const KWTime t = KWTime::now();
    return static_cast<double>(t.seconds) - TSDateFormatter::kReferenceDateSince1970 + t.microseconds / 1e6;
}

TXTimeDateGenerator& TXTimeDateGenerator::operator=(const QVSceneNode& other)
{
    TXTextGenerator::operator=(other);
    // getLocale has released the source's lock before setLocale takes this object's, so the two
    // are not held together and assignments in opposite directions cannot deadlock on them.
    if (const auto* source = dynamic_cast<const TXTimeDateGenerator*>(&other))
        setLocale(source->getLocale());
    return *this;
}

QVSceneNode* TXTimeDateGenerator::getPreviewSceneNode() { return makePreviewNode(kFactoryID, 12); }

void TXTimeDateGenerator::setLocale(const TSLocaleRef& locale)
{
    TSLocaleRef replaced;
    {
        std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
        replaced = _locale;
        _locale = locale;
    }
    recordLocaleUndo(replaced);
}

TSLocaleRef TXTimeDateGenerator::getLocale() const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTimeDateGenerator*>(this)->getGroupMutex());
    return _locale;
}

// --- Project file -----------------------------------------------------------------------------------

void TXTimeDateGenerator::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    TXTextGenerator::writeBody(stream, flag1, flag2, flag3);
    const TSLocaleRef locale = getLocale();
    if (!locale)
        return;
    stream.pushScope(TXTimeDateGeneratorScope);
    stream.startElement(1);
    stream.writeAttribute(1, KWString(locale->identifier()));
    stream.endElement();
    stream.popScope();
}

bool TXTimeDateGenerator::parseBegin(KWSerializerReadStream& stream)
{
    const bool result = TXTextGenerator::parseBegin(stream);
    // Pushed so that the region element resolves through this table; parseElement compares against
    // the same table.
    stream.pushScope(TXTimeDateGeneratorScope);
    return result;
}

bool TXTimeDateGenerator::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == TXTimeDateGeneratorScope && element.getTag() == 1) {
        KWString identifier;
        // An embedding application may ask for the region of construction.
        const bool ignored = theApp && theApp->ignoresSavedDateRegions;
        // An absent or empty identifier leaves the locale from construction in place.
        if (!ignored && stream.getAttributeAsString(element, 1, identifier) && !identifier.utf16().empty()) {
            // Reading a file is no edit: no undo step for the locale it names.
            std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
            _locale = TSLocale::make(identifier.toUTF8());
        }
    }
    return TXTextGenerator::parseElement(stream, element);
}

// --- Values -----------------------------------------------------------------------------------------

void TXTimeDateGenerator::setTimeDate(const CMTime& time, double secondsSinceReferenceDate)
{
    // The moment is stored uncut; generateString applies the unit when it formats, so changing
    // Units later loses nothing.
    _value->setValue(time, secondsSinceReferenceDate, false);
}

double TXTimeDateGenerator::getTimeDate(const CMTime& time) const { return _value->getValueAsDouble(time); }

void TXTimeDateGenerator::setCurrentTimeDate(const CMTime& time) { setTimeDate(time, now()); }

void TXTimeDateGenerator::didAddToScene(QVScene* scene)
{
    TXTextGenerator::didAddToScene(scene);
    if (_endInitialized)
        return;
    // Start plus the layer's length lets the animated clock cover about as much time as the layer
    // lasts: Start 1000 on a 10 s layer gives End 1010. This runs once, so an End changed
    // afterwards survives the layer being added to a scene again.
    const double end = _start->getValueAsDouble(kCMTimeZero) + CMTimeGetSeconds(getTimeExtent().duration);
    _end->setDefaultValue(end);
    _end->setValue(kCMTimeZero, end, false);
    _end->setFlag(kAlwaysSaveFlag);
    _endInitialized = true;
}

// --- Formatting -------------------------------------------------------------------------------------

std::optional<double> TXTimeDateGenerator::cutToUnit(double v, int unit)
{
    // Units 1 and 2 cut to the minute and hour, 3 to 5 to the day, month and year. An unknown unit
    // gives nullopt, which the caller can tell from a moment that needed no cutting.
    switch (unit) {
    case 0: return v;
    case 1:
    case 2: {
        // The remainder of the whole seconds keeps v's sign; fmod is exact,
        // so moments beyond 32 (and 64) bits of seconds cut as well.
        const double span = unit == 1 ? 60.0 : 3600.0;
        if (!std::isfinite(v))
            return v;
        // Only whole seconds are removed, so the fraction stays: with unit 1, 125.7 loses 5 and
        // becomes 120.7, and -125.7 becomes -120.7.
        return v - std::fmod(std::trunc(v), span);
    }
    case 3:
    case 4:
    case 5: {
        // Days, months and years begin at the boundaries of this one zone, whatever the locale.
        // The lookup is done once, on first use.
        static const std::string pacific = TSDateFormatter::timeZoneForAbbreviation("PST");
        const auto date = TSDateFormatter::calendarDate(v, pacific);
        if (!date)
            return v;
        // Only the date fields are filled in: 17 May 2024 becomes 1 May 2024 with unit 4 and 1
        // January 2024 with unit 5. A moment that cannot be converted comes back unchanged.
        TSDateFormatter::CalendarDate cut;
        cut.year = date->year;
        cut.month = unit == 5 ? 1 : date->month;
        cut.day = unit == 3 ? date->day : 1;
        const auto moment = TSDateFormatter::dateFromCalendarDate(cut, pacific);
        return moment ? *moment : v;
    }
    default: return std::nullopt;
    }
}

std::u16string TXTimeDateGenerator::padLoneDigits(std::u16string s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!tdIsASCIIDigit(s[i]))
            continue;
        // A digit is alone when neither neighbour is an ASCII digit: "9:05" becomes "09:05", its
        // last two digits left as they are. Digits of other scripts are not padded.
        const bool digitBefore = i > 0 && tdIsASCIIDigit(s[i - 1]);
        const bool digitAfter = i + 1 < s.size() && tdIsASCIIDigit(s[i + 1]);
        if (digitBefore || digitAfter)
            continue;
        s.insert(i, 1, u'0');
        ++i; // continue after the digit
    }
    return s;
}

std::optional<std::string> TXTimeDateGenerator::adapt24Hour(const std::string& pattern,
                                                            const std::string& userHourPattern)
{
    // Only pattern letters count: text between single quotes is literal.
    const auto hasLetter = [](const std::string& p, char letter) {
        // A doubled quote, the pattern's way to write an apostrophe, flips the state twice and
        // leaves it as it was.
        bool quoted = false;
        for (const char c : p) {
            if (c == '\'')
                quoted = !quoted;
            else if (!quoted && c == letter)
                return true;
        }
        return false;
    };
    // The pattern must have a 12-hour field and the user's hour pattern a 24-hour one. Otherwise
    // nullopt tells check24HourFormat to leave the formatter alone.
    if (!hasLetter(pattern, 'h') || !hasLetter(userHourPattern, 'H'))
        return std::nullopt;
    const std::u16string in = KWString(pattern).utf16();
    std::u16string out;
    bool quoted = false, hourDone = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c == u'\'') {
            quoted = !quoted;
            out.push_back(c);
            continue;
        }
        if (quoted) {
            out.push_back(c);
            continue;
        }
        if (c == u'h' && !hourDone) {
            // The run keeps its length, and with it the zero padding: "hh:mm a" becomes "HH:mm".
            // The step back afterwards makes up for the loop's own increment, which would skip the
            // next character.
            while (i < in.size() && in[i] == u'h') {
                out.push_back(u'H');
                ++i;
            }
            --i;
            hourDone = true;
            continue;
        }
        if (c == u'a') {
            // The marker goes with the blank that joins it to the time.
            while (!out.empty() && (out.back() == u' ' || out.back() == u'\u202F' || out.back() == u'\u00A0'))
                out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    // A marker that led the pattern leaves its blank at the front.
    std::size_t lead = 0;
    // In "a h:mm" the marker is dropped while `out` is still empty, and the blank after it is then
    // copied; removing it here leaves "H:mm".
    while (lead < out.size() && (out[lead] == u' ' || out[lead] == u'\u202F' || out[lead] == u'\u00A0'))
        ++lead;
    out.erase(0, lead);
    return KWString(out).toUTF8();
}

void TXTimeDateGenerator::updateFormatter()
{
    _formatter->setDateStyle(_dateStyle->getValueAsInt(kCMTimeZero));
    _formatter->setTimeStyle(_timeStyle->getValueAsInt(kCMTimeZero));
    const TSLocaleRef locale = getLocale();
    _formatter->setLocaleID(locale ? locale->identifier() : std::string());
}

void TXTimeDateGenerator::check24HourFormat()
{
    // "j" asks for the hour as a locale prefers it. The current locale is asked, not the
    // generator's, so the user's clock preference also applies to text in another region's format.
    // This must follow updateFormatter, whose styles and locale determine the pattern adapted
    // here.
    const std::string user = TSDateFormatter::dateFormatFromTemplate("j", TSLocale::current()->identifier());
    if (const auto adapted = adapt24Hour(_formatter->dateFormat(), user))
        _formatter->setDateFormat(*adapted);
}

void TXTimeDateGenerator::generateString(KWString& out, const QVRenderParams& params)
{
    const CMTime t = params.getTime();
    const KWTimeRange extent = getTimeExtent();
    QVScene* scene = getScene();
    const CMTime d = scene ? scene->getFrameDuration() : kCMTimeZero;
    // Flooring puts a time between two frames on its frame. With 0.04 s frames on a layer from 0
    // to 10 s, the last frame starts at 9.96, so 9.97 still gets text and 10 does not.
    const CMTime frame = CMTimeCompare(d, kCMTimeZero) > 0 ? KW_CMTimeFloorToSampleDuration(t, d) : t;
    const CMTime last = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), d);
    if (CMTimeCompare(frame, extent.start) < 0 || CMTimeCompare(frame, last) > 0)
        return;

    updateFormatter();
    double v = 0.0;
    if (_animate->getValueAsInt(kCMTimeZero) == 0) {
        v = _value->getValueAsDouble(t);
    } else {
        // The span is one frame shorter than the layer so that the start of its last frame shows
        // End exactly: 9.96 of 9.96 s gives the fraction 1, 4.98 gives 0.5.
        const double span = CMTimeGetSeconds(CMTimeSubtract(extent.duration, d));
        // A one-frame extent has no span to run over: it shows Start.
        const double f = span != 0.0 && std::isfinite(span)
                             ? CMTimeGetSeconds(CMTimeSubtract(t, extent.start)) / span
                             : 0.0;
        const double start = _start->getValueAsDouble(kCMTimeZero), end = _end->getValueAsDouble(kCMTimeZero);
        v = start + (end - start) * f;
    }
    const int unit = _units->getValueAsInt(kCMTimeZero);
    if (const auto cut = cutToUnit(v, unit)) {
        v = *cut;
    } else {
        // An unknown unit is logged, and the uncut moment is formatted.
        std::fprintf(stderr, "File %s, line %d should not have been reached:\n\t%s\n", "Text/TXTimeDateGenerator",
                     __LINE__, "Invalid time unit");
        std::fflush(stderr);
    }
    check24HourFormat();
    std::u16string s = KWString(_formatter->stringFromDate(v)).utf16();
    if (_padding->getValueAsInt(kCMTimeZero) != 0)
        s = padLoneDigits(std::move(s));
    out = KWString(s);
}
