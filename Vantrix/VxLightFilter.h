#pragma once

#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <vector>

class VxCamera;

/// The light filter of one geode: it sits on the geode's image and lights
/// it with the lights that reach the geode, the geode's material and the
/// matrices that place it in the world; rendering builds the light set's
/// lighting subgraph over the input's image.
class VX_EXPORT VxLightFilter : public VxImageFilter {
public:
    /// An empty filter: no lights, default material, identity matrices.
    VxLightFilter();
    /// Copies the lights and the set's hasDisabledLights.
    explicit VxLightFilter(const VxLightSet& lights);
    /// The image-filter part, then every field.
    VxLightFilter(const VxLightFilter& other);
    /// Every field (not the input or priority).
    VxLightFilter& operator=(const VxLightFilter& other);
    ~VxLightFilter() override;

    KWPtr<VxImageSource> clone() const override;
    /// 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The input pulled through the agent, unlit when the filter has no
    /// lights or the agent's region of interest is empty; else heRender.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// The input lit by the lights: null without an input node, the unlit
    /// node when the surface normal degenerates or there is no camera.
    virtual NBRef<NBNode> heRender(VxAgent& agent);
    /// The object-space normal (0, 0, ±1) of the surface that faces the
    /// viewer under the object-to-film matrix; (0, 0, 1) when partitioned.
    KWVector3<double> surfaceNormal(const KWMatrix44Tmpl<double>& objectToFilm) const;

    /// Does nothing for null; else copies input, priority and every field.
    void copyFrom(const VxLightFilter* other);
    /// True when one of the lights has this identifier.
    bool contains(uint32_t lightID) const;
    /// Copies m into litObjectMap. A flat map (|determinant| below 1e-7, a
    /// glyph plane mapped onto a plane) gets as its third column the plane
    /// it maps z = 0 onto, so that lighting can invert it.
    void setWorldMap(const KWMatrix44Tmpl<double>& m);

    /// Replaces the lights and hasDisabledLights by the set's.
    void setLights(const VxLightSet& set);
    /// Hands the render's shadow maps to every light (each keeps its own).
    void setShadowMaps(const std::vector<ShadowMap>& maps);
    /// The receiver plane of the shadow tests: the material's polygon
    /// becomes an empty one on the plane z = 0 of the object carried by
    /// rootTransform × litObjectMap, and is returned.
    const VxPolygon& getPolygon();
    /// Object space to the screen for measuring blur sizes: an object nearer
    /// than 20 units in front of the camera is measured 20 units away, with a
    /// frame camera of at least 1° angle of view.
    static KWMatrix44Tmpl<double> genObjectToScreenBlurMap(const VxCamera& camera,
                                                          const KWMatrix44Tmpl<double>& materialMatrix,
                                                          const KWMatrix44Tmpl<double>& worldToEye,
                                                          const KWMatrix44Tmpl<double>& filmToImage);

    /// The lights of the geode.
    std::vector<VxLight> lights;
    bool hasDisabledLights = false;

    VxMaterialProperties material;
    /// The geode's object-to-world matrix (third column replaced by the
    /// geode's plane when the matrix is flat).
    KWMatrix44Tmpl<double> litObjectMap;
    /// The render's root transform, set on the copy made for a render.
    KWMatrix44Tmpl<double> rootTransform;
    /// Inverse transform of the world-partitioning group holding the geode.
    KWMatrix44Tmpl<double> partitionTransform;
    /// The geode lies inside a group that partitions the world.
    bool partitioned = false;
};
