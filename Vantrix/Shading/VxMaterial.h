#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>

namespace Tintwork {
class Node;
template <class N> class VarT;
} // namespace Tintwork

/// A surface material of the 3D renderer. Materials sit in the scene graph
/// as scene objects; they have no extent and answer no hit in a cast.
class VX_EXPORT VxMaterial : public VxSceneObject {
public:
    VxMaterial();
    VxMaterial(const VxMaterial& other);
    VxMaterial& operator=(const VxMaterial& other);
    ~VxMaterial() override;

    /// The empty box.
    void localBoundingBox(KWBox<double>& box) const override;
    /// (0, 0, 0, 0): a material is not planar.
    KWVector4<double> plane() const override;
    /// No hit.
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    void print(std::ostream& out, int indent) const override;

    /// Process-wide: when on, materials print the shader text they generate.
    /// Safe from any thread.
    static void setPrintShaders(bool print);
    static bool getPrintShaders();

    /// Shading uniforms of the object being drawn, set by whoever draws it:
    /// the matrix from the scene's root to world space
    /// ("VxMaterial_rootMatrix") and the object's model matrix
    /// ("VxMaterial_modelMatrix"). rootMatrix() × modelMatrix() ×
    /// gl_Vertex is the fragment's world position.
    static Tintwork::VarT<Tintwork::Node> rootMatrix();
    static Tintwork::VarT<Tintwork::Node> modelMatrix();
};
