/*
 * Turns two three-part channels, a size and a shape, into a superquadric solid. Both are read at
 * the time being rendered, so their values may change over time. The bounds use the size alone, as
 * half extents, while drawing hands the base class a mesh of radius 1 built from the shape, to be
 * scaled by that same size; this keeps bounds and geometry in step.
 */
#include <Talvex/CompositorObject/QVSphere.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxPolyMesh.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWVector3.h>

namespace {

constexpr double kSphereSize = 100;
constexpr double kSphereShapeSliderMax = 2;
constexpr int kSphereSegments = 100;

} // namespace

QVSphere::QVSphere(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSolid(factory, name, objectID), _size(getClassString("Sphere", "Size"), &getGeneratorFolder(), kSizeID, 0),
      _shape(getClassString("Sphere", "Shape"), &getGeneratorFolder(), kShapeID, 0)
{
    _size.setDefaultValue(kSphereSize, kSphereSize, kSphereSize);
    _size.reset();
    _shape.setDefaultValue(1, 1, 1);
    _shape.reset();
    // The minimum of 0 keeps the -x to x box of getLocalVolume from turning inside out.
    for (QVChannel3D* channel : {&_size, &_shape}) {
        channel->getX().setMin(0);
        channel->getY().setMin(0);
        channel->getZ().setMin(0);
    }
    _shape.getX().setSliderMax(kSphereShapeSliderMax);
    _shape.getY().setSliderMax(kSphereShapeSliderMax);
    _shape.getZ().setSliderMax(kSphereShapeSliderMax);
}

// The copied channels hang from this object's own generator folder, not from the source's.
QVSphere::QVSphere(const QVSphere& source, std::uint32_t copyFlags)
    : QVSolid(source, copyFlags), _size(source._size, &getGeneratorFolder()),
      _shape(source._shape, &getGeneratorFolder())
{
}

QVSphere::~QVSphere() = default;

QVSceneNode& QVSphere::operator=(const QVSceneNode& other)
{
    QVSolid::operator=(other);
    // For a source of another class the cast gives null, and size and shape keep their values.
    if (const auto* source = dynamic_cast<const QVSphere*>(&other)) {
        _size.assign(&source->_size);
        _shape.assign(&source->_shape);
    }
    return *this;
}

void QVSphere::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    double x = 0;
    double y = 0;
    double z = 0;
    _size.getValue(state.getTime(), x, y, z);
    // Size is a radius: 100 on X gives -100 to 100, so 200 across.
    box = KWBox<double>(-x, x, -y, y, -z, z);
}

void QVSphere::addGeometry(const QVRenderParams& params, VxGraphBuilder& builder)
{
    const CMTime& time = params.getTime();
    double x = 0;
    double y = 0;
    double z = 0;
    _size.getValue(time, x, y, z);
    KWVector3<double> exponents;
    _shape.getValue(time, exponents.x, exponents.y, exponents.z);
    addSizedMesh(params, builder,
                 VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1), exponents, kSphereSegments), x, y, z);
}
