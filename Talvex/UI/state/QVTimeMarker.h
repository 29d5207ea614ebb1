#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/KWTimeRange.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <cstdint>

struct KWScope;

/// Kinds of time markers (saved in project files: frozen).
enum QVTimeMarkerType : std::int32_t {
    kQVMarkerStandard = 0,
    kQVMarkerMenuLoop = 1,           ///< legacy: read as a standard marker
    kQVMarkerAlphaTransition = 2,    ///< legacy: read as a standard marker
    kQVMarkerBuildInMandatory = 3,
    kQVMarkerBuildInOptional = 4,
    kQVMarkerBuildOutMandatory = 5,
    kQVMarkerBuildOutOptional = 6,
    kQVMarkerLoopEnd = 7,
    kQVMarkerPosterFrame = 8,
    kQVMarkerTextEdit = 9,
};

/// A labelled moment or span on the time axis of a project or object: a
/// start and a duration (zero for a point marker), a label, a comment, a
/// colour index (views use it modulo 9) and a kind. Kinds 3 to 9 show a
/// fixed localised name instead of their label.
///
/// Markers order by start alone (operator<), so a QVTimeMarkerSet holds at
/// most one marker per start time.
///
/// As a KWSerializer a marker writes and reads its "timemarker" element:
/// children "inpoint", "outpoint" (only for a duration), "label" (only
/// for a standard marker with a label), "comment" (when not empty),
/// "color" and "type".
class QV_EXPORT QVTimeMarker : public KWSerializer {
public:
    QVTimeMarker() = default;
    /// A point marker at t.
    explicit QVTimeMarker(const CMTime& t);
    QVTimeMarker(const KWTimeRange& range, const KWString& label, const KWString& comment, int color,
                 QVTimeMarkerType type);
    QVTimeMarker(const QVTimeMarker& other) = default;
    QVTimeMarker& operator=(const QVTimeMarker& other) = default;
    ~QVTimeMarker() override;

    /// Earlier start (nothing else is compared).
    bool operator<(const QVTimeMarker& other) const;
    /// Same start and duration (compared as times), label, comment, colour
    /// and kind.
    bool operator==(const QVTimeMarker& other) const;
    bool operator!=(const QVTimeMarker& other) const { return !(*this == other); }

    /// The text to show: the localised name of kinds 3 to 9, the marker's
    /// own label otherwise.
    const KWString& getLabel() const;

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Files of major version 5 and later hold times; older ones hold frame
    /// numbers, converted with the read stream's time scale (the frame
    /// duration the scene's reader set).
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    static const KWScope* getScope();

    KWTimeRange range;
    KWString label;
    KWString comment;
    std::int32_t color = 1;
    std::int32_t type = kQVMarkerStandard;
};
