/*
 * Turns a choice of face count and a size into a mesh for the solid's render graph. The sides item
 * is an index that getSidesForEnum() maps to a face count, with 0 standing for an unusable index;
 * buildRenderGraph() checks this before the base class builds anything, and addGeometry() checks
 * it again before asking for the mesh. Size is read at the render time, whereas the sides are read
 * at time zero.
 */
#include <Talvex/CompositorObject/QVPolyhedron.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxPolyMesh.h>

#include <kernwell/KWBox.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kPolyhedronSize = 100;
// An index into the item list, not a face count: item 1 of "4;6;8;12;20" has 6 faces.
constexpr int kPolyhedronCube = 1;

} // namespace

QVPolyhedron::QVPolyhedron(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSolid(factory, name, objectID),
      _size(getClassString("Polyhedron", "Size"), &getGeneratorFolder(), kSizeID, 0),
      _sides(kPolyhedronCube, getString2("Sides Items", "4;6;8;12;20"),
             getClassString("Polyhedron", "Sides"), &getGeneratorFolder(), kSidesID, 0)
{
    _size.setDefaultValue(kPolyhedronSize, kPolyhedronSize, kPolyhedronSize);
    _size.reset();
    // Sizes are half extents; a negative one would swap the minimum and maximum of the box in
    // getLocalVolume().
    _size.getX().setMin(0);
    _size.getY().setMin(0);
    _size.getZ().setMin(0);
}

QVPolyhedron::QVPolyhedron(const QVPolyhedron& source, std::uint32_t copyFlags)
    : QVSolid(source, copyFlags), _size(source._size, &getGeneratorFolder()),
      _sides(source._sides, &getGeneratorFolder())
{
}

QVPolyhedron::~QVPolyhedron() = default;

QVSceneNode& QVPolyhedron::operator=(const QVSceneNode& other)
{
    QVSolid::operator=(other);
    // Another kind of node has no size or sides to give, so this node then keeps its own.
    if (const auto* source = dynamic_cast<const QVPolyhedron*>(&other)) {
        _size.assign(&source->_size);
        _sides.assign(&source->_sides);
    }
    return *this;
}

void QVPolyhedron::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    double x = 0;
    double y = 0;
    double z = 0;
    _size.getValue(state.getTime(), x, y, z);
    box = KWBox<double>(-x, x, -y, y, -z, z);
}

std::uint32_t QVPolyhedron::getSidesForEnum(std::uint32_t index)
{
    static constexpr std::array<std::uint32_t, 5> kFaces{4, 6, 8, 12, 20};
    // A negative item arrives here as a very large unsigned number, so the one upper bound rejects
    // it too.
    return index < kFaces.size() ? kFaces[index] : 0;
}

std::uint32_t QVPolyhedron::getSides() const
{
    return getSidesForEnum(static_cast<std::uint32_t>(_sides.getValueAsInt(kCMTimeZero)));
}

void QVPolyhedron::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    // A file may carry any index; such a node draws nothing rather than
    // ending the whole frame's build.
    if (getSides() == 0) {
        const KWString name = getName();
        char* text = name.createCStr();
        std::fprintf(stderr, "QVPolyhedron: \"%s\" has no shape for sides item %d; not drawn\n", text ? text : "",
                     _sides.getValueAsInt(kCMTimeZero));
        std::free(text);
        return;
    }
    QVSolid::buildRenderGraph(params, builder, state);
}

void QVPolyhedron::addGeometry(const QVRenderParams& params, VxGraphBuilder& builder)
{
    double x = 0;
    double y = 0;
    double z = 0;
    _size.getValue(params.getTime(), x, y, z);
    const std::uint32_t faces = getSides();
    if (faces == 0)
        return;
    addSizedMesh(params, builder, VxPolyMesh::polyhedron(static_cast<int>(faces)), x, y, z);
}
