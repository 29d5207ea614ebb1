#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/Shading/YDNode.h>

#include <vector>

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

    // --- Uniform values ---------------------------------------------------------------

    /// One entry of the material's uniform list: the uniform (kept alive by
    /// the static or layer uniform that owns it) and its value.
    struct UniformValue {
        const Tintwork::UniformNode* uniform = nullptr;
        Tintwork::Value value;
    };

    /// The material-wide "globalAlpha" uniform (float scalar, material
    /// domain): the product of the material's alpha factors.
    static const Tintwork::Uniform& globalAlpha();

    /// Appends (uniform, value) to the list. The list keeps every entry in
    /// order, also several for one uniform: drawn, the values are applied in
    /// list order, so the last one for a uniform is the one in force.
    void appendUniformValue(const Tintwork::Uniform& uniform, const Tintwork::Value& value);
    /// A scalar double value (type float, shape scalar).
    void appendUniformValue(const Tintwork::Uniform& uniform, double value);
    /// A four-component double value.
    void appendUniformValue(const Tintwork::Uniform& uniform, double x, double y, double z, double w);
    /// The first value recorded for the uniform, or null.
    const Tintwork::Value* get(const Tintwork::Uniform& uniform) const;
    /// The last value recorded for the uniform (the one in force when the
    /// material is drawn), or null.
    const Tintwork::Value* getInForce(const Tintwork::Uniform& uniform) const;
    const std::vector<UniformValue>& getUniformValues() const { return uniformValues; }

    /// The working gamut the material was added in (a base-library value).
    int workingColorSpace = 0;

protected:
    std::vector<UniformValue> uniformValues;
};
