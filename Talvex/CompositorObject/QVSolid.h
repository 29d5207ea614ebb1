#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

class VxGraphBuilder;
class VxSceneObject;

/// A generator drawn as solid 3D geometry of one colour: the base of the
/// sphere and the polyhedron. Its channels ("Material" 310 with "Color" 311
/// and "Shininess" 312, in the generator folder) carry plain names, shown as
/// they are in every language; the inherited size channels are hidden.
class QV_EXPORT QVSolid : public QVImageGenerator {
public:
    static constexpr std::uint32_t kMaterialFolderID = 310;
    static constexpr std::uint32_t kColorID = 311;
    static constexpr std::uint32_t kShininessID = 312;

    QVSolid(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSolid(const QVSolid& source, std::uint32_t copyFlags);
    ~QVSolid() override;

    /// The element's assignment (not the generator's); from any solid also
    /// the material channels. A source of another class stops after the
    /// element's part, without failure.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// True.
    bool is3D() const override;
    /// The X and Y extent of the local volume.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The same: effects and crop do not widen a solid.
    void getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state) override;
    /// The material, then the geometry, added to the builder's current group.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;

    // --- Operations added after the generator's, in slot order -------------------------

    /// A layered material of a diffuse layer in the solid's colour under a
    /// Fresnel coat, added to the builder as a 3D object.
    virtual void addMaterial(const QVRenderParams& params, VxGraphBuilder& builder);
    /// The solid's geometry. @throws KWUnsupportedOperationException
    /// "subclass must implement" here: a bare solid has none.
    virtual void addGeometry(const QVRenderParams& params, VxGraphBuilder& builder);

    /// Adds `mesh` scaled by `size` (in the node's own axes, before the
    /// element's transform) inside a group of its own.
    void addSizedMesh(const QVRenderParams& params, VxGraphBuilder& builder, const KWPtr<VxSceneObject>& mesh,
                      double sizeX, double sizeY, double sizeZ);

    /// Channel names of the solids are plain texts: these answer the text
    /// they are given.
    static KWString getString(const char* text);
    static KWString getClassString(const char* classWord, const char* text);
    /// The string of a solid class for a key: the default text it is given.
    static KWString getString2(const char* classWord, const char* key, const char* value);
    /// False: the solids' names are not localised.
    static bool isLocalized();

    QVChannelFolder& getMaterialFolder() { return _materialFolder; }
    QVChannelColorNoAlpha& getColorChannel() { return _color; }
    QVChannelDouble& getShininessChannel() { return _shininess; }

private:
    /// Whether the solid receives (receive) or casts shadows in this render:
    /// its shadow switch, when shadows are shown and the builder's lights
    /// hold one that casts them.
    bool shadowSwitch(const QVRenderParams& params, const VxGraphBuilder& builder, bool receive);

    QVChannelFolder _materialFolder;
    QVChannelColorNoAlpha _color;
    QVChannelDouble _shininess;
};
