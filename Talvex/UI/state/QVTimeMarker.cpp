/*
 * Saves and loads a single time marker and decides which text it shows. The writer puts out the
 * start, an absolute end in place of the duration, and the texts only where they carry something;
 * parseElement turns that back into a start and a duration. It relies on the in point arriving
 * before the out point and the label before the kind, which is the order writeBody produces. Kinds
 * 3 to 9 take their text from a table of names filled on demand.
 */
#include <Talvex/UI/state/QVTimeMarker.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <iterator>
#include <mutex>

namespace {

// Element numbers of the project file: frozen.
enum : std::uint32_t {
    kMarkerInPoint = 1,
    kMarkerOutPoint = 2,
    kMarkerLabel = 3,
    kMarkerComment = 4,
    kMarkerColor = 5,
    kMarkerType = 6,
    kMarkerElement = 73,
};

// parseElement compares an element's table with this array by address, so an element of another
// table with the same number is not mistaken for a marker's.
const KWScope kQVTimeMarkerScope[] = {
    {"timemarker", kMarkerElement, 0},
    {"inpoint", kMarkerInPoint, 0},
    {"outpoint", kMarkerOutPoint, 0},
    {"label", kMarkerLabel, 0},
    {"comment", kMarkerComment, 0},
    {"color", kMarkerColor, 0},
    {"type", kMarkerType, 0},
    {nullptr, 0, 0},
};

// The localised names of kinds 3 to 9, made on first use.
const KWString& kindName(std::int32_t type)
{
    // The order must follow the enum from kind 3 up: kind 8 gives index 8 - 3 = 5, the poster
    // frame key.
    static const char* const kKeys[] = {
        "Marker Build In Mandatory", "Marker Build In Optional", "Marker Build Out Mandatory",
        "Marker Build Out Optional", "Marker Project Loop End",  "Marker Project Poster Frame",
        "Marker Text Edit",
    };
    // One flag per name: a kind is looked up only when first asked for, and threads asking
    // together wait for one lookup. The returned reference points into the static array, so
    // callers need not copy it.
    static std::once_flag once[std::size(kKeys)];
    static KWString names[std::size(kKeys)];
    // There is no range check here; any other kind would index outside the arrays, so getLabel
    // tests the range before it calls.
    const auto index = static_cast<std::size_t>(type - kQVMarkerBuildInMandatory);
    std::call_once(once[index], [index] { names[index] = QVLocalizedString(KWString(kKeys[index])); });
    return names[index];
}

} // namespace

const KWScope* QVTimeMarker::getScope() { return kQVTimeMarkerScope; }

QVTimeMarker::QVTimeMarker(const CMTime& t) : range(t, kCMTimeZero) {}

QVTimeMarker::QVTimeMarker(const KWTimeRange& r, const KWString& l, const KWString& c, int colour,
                           QVTimeMarkerType kind)
    : range(r), label(l), comment(c), color(colour), type(kind)
{
}

QVTimeMarker::~QVTimeMarker() = default;

bool QVTimeMarker::operator<(const QVTimeMarker& other) const { return CMTimeCompare(range.start, other.range.start) < 0; }

bool QVTimeMarker::operator==(const QVTimeMarker& other) const
{
    // CMTimeCompare compares values, so 1/2 and 2/4 count as the same time.
    return CMTimeCompare(range.start, other.range.start) == 0 &&
           CMTimeCompare(range.duration, other.range.duration) == 0 && label == other.label &&
           comment == other.comment && color == other.color && type == other.type;
}

const KWString& QVTimeMarker::getLabel() const
{
    if (type >= kQVMarkerBuildInMandatory && type <= kQVMarkerTextEdit)
        return kindName(type);
    return label;
}

void QVTimeMarker::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    stream.pushScope(kQVTimeMarkerScope);
    stream.startElement(kMarkerElement);
    stream.popScope();
}

void QVTimeMarker::writeBody(KWSerializerWriteStream& stream, bool /*flag1*/, bool /*flag2*/, bool /*flag3*/)
{
    stream.pushScope(kQVTimeMarkerScope);
    stream.startElement(kMarkerInPoint);
    stream.writeValue(range.start);
    stream.endElement();
    // A point marker writes no end, and a freshly made marker then keeps its zero duration on
    // reading. Start 10 s with duration 5 s writes an out point of 15 s.
    if (CMTimeCompare(range.duration, kCMTimeZero) > 0) {
        stream.startElement(kMarkerOutPoint);
        stream.writeValue(KW_CMTimeSaferAdd(range.start, range.duration));
        stream.endElement();
    }
    if (!label.empty() && type == kQVMarkerStandard) {
        stream.startElement(kMarkerLabel);
        stream.writeValue(label);
        stream.endElement();
    }
    if (!comment.empty()) {
        stream.startElement(kMarkerComment);
        stream.writeValue(comment);
        stream.endElement();
    }
    stream.startElement(kMarkerColor);
    stream.writeValue(color);
    stream.endElement();
    stream.startElement(kMarkerType);
    stream.writeValue(type);
    stream.endElement();
    stream.popScope();
}

void QVTimeMarker::markFactoriesForSerialization(KWSerializerWriteStream& /*stream*/, bool /*flag*/) {}

bool QVTimeMarker::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kQVTimeMarkerScope);
    return true;
}

bool QVTimeMarker::parseEnd(KWSerializerReadStream& /*stream*/) { return true; }

bool QVTimeMarker::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != kQVTimeMarkerScope)
        return true;
    const bool times = stream.getMajorVersion() >= 5;
    const CMTime frame = stream.getTimeScale();
    switch (element.getTag()) {
    case kMarkerInPoint:
        if (times) {
            stream.getAsCMTime(element, range.start);
        } else if (double n = 0; stream.getAsDouble(element, n)) {
            range.start = frame * n;
        }
        break;
    case kMarkerOutPoint:
        if (times) {
            // The duration is measured from the start, so the in point must have been read by now.
            if (CMTime end; stream.getAsCMTime(element, end))
                range.duration = KW_CMTimeSaferSubtract(end, range.start);
        } else if (double n = 0; stream.getAsDouble(element, n)) {
            // The stored number is the frame after the last one. With in 10 and out 20, end is
            // frame 19, and 19 - 10 + 1 gives 10 frames.
            const CMTime end = frame * (n - 1);
            range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(end, range.start), frame);
        }
        break;
    case kMarkerLabel:
        stream.getAsString(element, label);
        break;
    case kMarkerComment:
        stream.getAsString(element, comment);
        break;
    case kMarkerColor:
        stream.getAsInt32(element, color);
        break;
    case kMarkerType:
        if (stream.getAsInt32(element, type)) {
            // Legacy kinds turn into standard markers, so their text has to move into the label.
            // The kind follows the label in the file, so this text replaces one read before.
            if (type == kQVMarkerMenuLoop) {
                type = kQVMarkerStandard;
                label = QVLocalizedString(KWString("Marker DVD Menu Loop Label"));
            } else if (type == kQVMarkerAlphaTransition) {
                type = kQVMarkerStandard;
                label = QVLocalizedString(KWString("Marker DVD Alpha Transition Label"));
            }
        }
        break;
    default:
        break;
    }
    return true;
}
