#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVTimeMarker.h>

#include <kernwell/KWSerializer.h>

#include <memory>
#include <set>

/// The markers of one owner (an object's root channel, or the scene), in
/// ascending order of their start; at most one marker per start time
/// (inserting a marker at a start already held leaves the set as it is).
/// The set is public: owners insert, erase and iterate through the ordinary
/// ordered-set operations. A copy copies every marker.
///
/// Searches (ranges are closed; start and end are a marker's start and start
/// + duration):
/// - findTopMarker / findFirstMarker (t, span): the last / first marker
///   that covers [t, t + span];
/// - findTopMarker / findFirstMarker (range): the last / first marker whose
///   interval meets the range's;
/// - findNextMarker (t): the first marker starting strictly after t;
///   findPreviousMarker (t): the last starting strictly before t.
///
/// As a KWSerializer the set writes "timemarkerset" with one "timemarker"
/// per marker, and reads those children back (see QVTimeMarker). Main
/// thread only.
class QV_EXPORT QVTimeMarkerSet : public std::set<QVTimeMarker>, public KWSerializer {
public:
    using Markers = std::set<QVTimeMarker>;

    QVTimeMarkerSet();
    QVTimeMarkerSet(const QVTimeMarkerSet& other);
    QVTimeMarkerSet& operator=(const QVTimeMarkerSet& other);
    ~QVTimeMarkerSet() override;

    reverse_iterator findTopMarker(const CMTime& t, const CMTime& span);
    const_reverse_iterator findTopMarker(const CMTime& t, const CMTime& span) const;
    reverse_iterator findTopMarker(const KWTimeRange& range);
    const_reverse_iterator findTopMarker(const KWTimeRange& range) const;
    iterator findFirstMarker(const CMTime& t, const CMTime& span);
    const_iterator findFirstMarker(const CMTime& t, const CMTime& span) const;
    iterator findFirstMarker(const KWTimeRange& range);
    const_iterator findFirstMarker(const KWTimeRange& range) const;
    iterator findNextMarker(const CMTime& t);
    const_iterator findNextMarker(const CMTime& t) const;
    reverse_iterator findPreviousMarker(const CMTime& t);
    const_reverse_iterator findPreviousMarker(const CMTime& t) const;
    /// The start of findNextMarker's / findPreviousMarker's marker, or t when
    /// there is none.
    CMTime findNextMarkerTime(const CMTime& t) const;
    CMTime findPreviousMarkerTime(const CMTime& t) const;

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Adds the marker still being read.
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    static const KWScope* getScope();

private:
    // The marker being read, from its "timemarker" element until the next
    // one or the end of the set's element.
    std::unique_ptr<QVTimeMarker> _reading;
};
