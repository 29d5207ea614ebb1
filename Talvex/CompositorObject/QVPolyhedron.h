#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSolid.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// A solid regular polyhedron of 4, 6, 8, 12 or 20 faces ("Sides" 322),
/// sized by "Size" 321 (half extents, 100 each by default).
class QV_EXPORT QVPolyhedron : public QVSolid {
public:
    /// The class string for a key (a name or a description): the default text.
    static KWString getString2(const char* key, const char* value)
    {
        return QVSolid::getString2("Polyhedron", key, value);
    }
    static constexpr std::uint32_t kSizeID = 321;
    static constexpr std::uint32_t kSidesID = 322;

    QVPolyhedron(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPolyhedron(const QVPolyhedron& source, std::uint32_t copyFlags);
    ~QVPolyhedron() override;

    /// The solid's assignment; from a polyhedron also its size and sides.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// The box ±Size at the state's time.
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    /// The regular polyhedron of the "Sides" item at time zero, scaled by
    /// Size, in a group with the element's transform. A "Sides" index
    /// outside the list (only possible from a file) adds nothing.
    void addGeometry(const QVRenderParams& params, VxGraphBuilder& builder) override;
    /// A "Sides" index outside the list adds neither material nor geometry
    /// (one line to the error stream); otherwise the solid's graph.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;

    /// The face count of a "Sides" item: 4, 6, 8, 12, 20; 0 for any other.
    static std::uint32_t getSidesForEnum(std::uint32_t index);
    /// The face count of the "Sides" item at time zero (animation aside).
    std::uint32_t getSides() const;

    QVChannel3D& getSizeChannel() { return _size; }
    QVChannelEnum& getSidesChannel() { return _sides; }

private:
    QVChannel3D _size;
    QVChannelEnum _sides;
};
