/*
 * Keeps markers sorted by start, searches them by time, and saves and loads them as a group. Each
 * search walks the set from the front or the back with one of a few small predicates, and an end
 * iterator means nothing matched. For saving, every marker writes its own element inside the
 * set's. For loading, a marker is filled outside the set by its own parser and inserted only when
 * the next one begins or the set's element ends, because elements inside a std::set are constant.
 */
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

namespace {

enum : std::uint32_t {
    kSetElement = 72,
    // The same element as kMarkerElement in the marker's own table: markers write it under their
    // scope and the set reads it under this one, so name and number must stay equal in both.
    kSetMarkerElement = 73,
};

const KWScope kQVTimeMarkerSetScope[] = {
    {"timemarkerset", kSetElement, 0},
    {"timemarker", kSetMarkerElement, 0},
    {nullptr, 0, 0},
};

CMTime endOf(const QVTimeMarker& m) { return KW_CMTimeSaferAdd(m.range.start, m.range.duration); }

// The marker covers [t, t + span].
bool covers(const QVTimeMarker& m, const CMTime& t, const CMTime& span)
{
    // Both ends count. A marker from 10 to 20 covers t = 15 with span 5, since 10 <= 15 and 20 <=
    // 20; a point marker covers only its own start with a zero span.
    return CMTimeCompare(m.range.start, t) <= 0 && CMTimeCompare(KW_CMTimeSaferAdd(t, span), endOf(m)) <= 0;
}

// The marker's closed interval meets the range's.
bool meets(const QVTimeMarker& m, const KWTimeRange& range)
{
    // Touching is enough: a marker from 10 to 15 meets a range from 15 to 20.
    return CMTimeCompare(KW_CMTimeSaferAdd(range.start, range.duration), m.range.start) >= 0 &&
           CMTimeCompare(range.start, endOf(m)) <= 0;
}

// A linear walk, since the set is ordered by start alone and an early marker may end after later
// ones; bisection could not answer the tests that look at the end.
template <class It, class Pred>
It findIn(It first, It last, Pred pred)
{
    for (; first != last; ++first)
        if (pred(*first))
            return first;
    return last;
}

} // namespace

const KWScope* QVTimeMarkerSet::getScope() { return kQVTimeMarkerSetScope; }

QVTimeMarkerSet::QVTimeMarkerSet() = default;

// A marker still being read in the other set is not carried over; _reading starts out empty.
QVTimeMarkerSet::QVTimeMarkerSet(const QVTimeMarkerSet& other) : Markers(other), KWSerializer(other) {}

QVTimeMarkerSet& QVTimeMarkerSet::operator=(const QVTimeMarkerSet& other)
{
    Markers::operator=(other);
    return *this;
}

QVTimeMarkerSet::~QVTimeMarkerSet() = default;

QVTimeMarkerSet::reverse_iterator QVTimeMarkerSet::findTopMarker(const CMTime& t, const CMTime& span)
{
    // Walking backwards makes the latest start win. With markers 0 to 100 and 20 to 40, t = 30
    // finds the second here and the first in findFirstMarker.
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return covers(m, t, span); });
}

QVTimeMarkerSet::const_reverse_iterator QVTimeMarkerSet::findTopMarker(const CMTime& t, const CMTime& span) const
{
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return covers(m, t, span); });
}

QVTimeMarkerSet::reverse_iterator QVTimeMarkerSet::findTopMarker(const KWTimeRange& range)
{
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return meets(m, range); });
}

QVTimeMarkerSet::const_reverse_iterator QVTimeMarkerSet::findTopMarker(const KWTimeRange& range) const
{
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return meets(m, range); });
}

QVTimeMarkerSet::iterator QVTimeMarkerSet::findFirstMarker(const CMTime& t, const CMTime& span)
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return covers(m, t, span); });
}

QVTimeMarkerSet::const_iterator QVTimeMarkerSet::findFirstMarker(const CMTime& t, const CMTime& span) const
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return covers(m, t, span); });
}

QVTimeMarkerSet::iterator QVTimeMarkerSet::findFirstMarker(const KWTimeRange& range)
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return meets(m, range); });
}

QVTimeMarkerSet::const_iterator QVTimeMarkerSet::findFirstMarker(const KWTimeRange& range) const
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return meets(m, range); });
}

QVTimeMarkerSet::iterator QVTimeMarkerSet::findNextMarker(const CMTime& t)
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return CMTimeCompare(m.range.start, t) > 0; });
}

QVTimeMarkerSet::const_iterator QVTimeMarkerSet::findNextMarker(const CMTime& t) const
{
    return findIn(begin(), end(), [&](const QVTimeMarker& m) { return CMTimeCompare(m.range.start, t) > 0; });
}

QVTimeMarkerSet::reverse_iterator QVTimeMarkerSet::findPreviousMarker(const CMTime& t)
{
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return CMTimeCompare(m.range.start, t) < 0; });
}

QVTimeMarkerSet::const_reverse_iterator QVTimeMarkerSet::findPreviousMarker(const CMTime& t) const
{
    return findIn(rbegin(), rend(), [&](const QVTimeMarker& m) { return CMTimeCompare(m.range.start, t) < 0; });
}

CMTime QVTimeMarkerSet::findNextMarkerTime(const CMTime& t) const
{
    const auto it = findNextMarker(t);
    // The search is strict, so a marker that is found never starts at t; getting t back therefore
    // means there was none.
    return it == end() ? t : it->range.start;
}

CMTime QVTimeMarkerSet::findPreviousMarkerTime(const CMTime& t) const
{
    const auto it = findPreviousMarker(t);
    return it == rend() ? t : it->range.start;
}

void QVTimeMarkerSet::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    stream.pushScope(kQVTimeMarkerSetScope);
    stream.startElement(kSetElement);
    stream.popScope();
}

void QVTimeMarkerSet::writeBody(KWSerializerWriteStream& stream, bool flag1, bool /*flag2*/, bool /*flag3*/)
{
    stream.pushScope(kQVTimeMarkerSetScope);
    for (QVTimeMarker m : *this) { // set elements are constant; the writer takes a copy
        m.writeHeader(stream, flag1);
        m.writeBody(stream, flag1, true, true);
        // Closes the "timemarker" element that the marker's writeHeader left open.
        stream.endElement();
    }
    stream.popScope();
}

void QVTimeMarkerSet::markFactoriesForSerialization(KWSerializerWriteStream& /*stream*/, bool /*flag*/) {}

bool QVTimeMarkerSet::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kQVTimeMarkerSetScope);
    return true;
}

bool QVTimeMarkerSet::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != kQVTimeMarkerSetScope || element.getTag() != kSetMarkerElement)
        return true;
    // A new element means the previous marker is complete, so it goes into the set now. If its
    // start is already held, insert keeps the earlier marker. The reset stops values from leaking
    // into the next marker.
    if (_reading) {
        insert(*_reading);
        *_reading = QVTimeMarker();
    } else {
        _reading = std::make_unique<QVTimeMarker>();
    }
    // The marker itself parses its children, so the object behind this raw pointer has to outlive
    // its element; _reading owns it until parseEnd.
    stream.pushHandler(_reading.get());
    return true;
}

bool QVTimeMarkerSet::parseEnd(KWSerializerReadStream& /*stream*/)
{
    // No further element follows the last marker, so without this step it would be lost.
    if (_reading) {
        insert(*_reading);
        _reading.reset();
    }
    return true;
}
