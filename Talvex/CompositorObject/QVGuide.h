#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>

/// A guide line of the canvas: horizontal (the y of the line) or vertical
/// (its x), in pixels from the centre of the frame.
///
/// Guides order vertical ones first, then by location; two guides of the same
/// orientation and location are the same guide. As a KWSerializer a guide
/// writes "guide" with a "location" (float) and a "vertical" (0 or 1) child.
class QV_EXPORT QVGuide : public KWSerializer {
public:
    QVGuide() = default;
    QVGuide(float location, bool vertical) : location(location), vertical(vertical) {}
    QVGuide(const QVGuide& other) = default;
    QVGuide& operator=(const QVGuide& other) = default;
    ~QVGuide() override;

    bool operator<(const QVGuide& other) const
    {
        if (vertical != other.vertical)
            return vertical;
        return location < other.location;
    }
    bool operator==(const QVGuide& other) const
    {
        return vertical == other.vertical && location == other.location;
    }

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    float location = 0.0f;
    bool vertical = false;
};
