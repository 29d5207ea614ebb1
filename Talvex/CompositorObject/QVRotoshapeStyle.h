#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <cstdint>

/// The style of a shape.
class QV_EXPORT QVRotoshapeStyle : public QVStyle {
public:
    QVRotoshapeStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoshapeStyle(const QVRotoshapeStyle& source, std::uint32_t copyFlags);
    ~QVRotoshapeStyle() override;

    /// The style adds nothing of its own to a hash: the stream is left as
    /// it was (only the plain stream's reset, which keeps what was written).
    /// @throws std::bad_cast for a stream that is not a KWHashWriteStream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
};
