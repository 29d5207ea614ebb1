#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVGuide.h>

#include <kernwell/KWSerializer.h>

#include <memory>
#include <set>

/// The guides of a scene, vertical ones first and each orientation by
/// location; a guide equal to one held is not added again. A value: a copy
/// copies every guide.
///
/// As a KWSerializer the set writes "guideset" with one "guide" per guide,
/// and reads those children back, adding them to the guides it holds. A
/// guide element that lacks a child takes its default (location 0,
/// horizontal). Main thread only.
class QV_EXPORT QVGuideSet : public std::set<QVGuide>, public KWSerializer {
public:
    QVGuideSet();
    QVGuideSet(const QVGuideSet& other);
    QVGuideSet& operator=(const QVGuideSet& other);
    ~QVGuideSet() override;

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Adds the guide still being read.
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    // The guide being read, from its "guide" element until the next one or
    // the end of the set's element.
    std::unique_ptr<QVGuide> _reading;
};
