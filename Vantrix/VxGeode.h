#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>

#include <cstdint>

class VxImageSource;
class VxLightFilter;
class VxLightSet;
class VxMaterialProperties;

/// The leaf of the scene description that shows an image: a layer, footage,
/// a text layer, a drop shadow or a rendered 3D partition. It lies in its own
/// plane z = 0; the layer renderer sorts, splits and composites geodes.
class VX_EXPORT VxGeode : public VxSceneObject {
public:
    /// No image source; defaults otherwise.
    VxGeode();
    /// Holds the source; a source in kImageSpaceDefault is switched to
    /// kImageSpaceObject.
    explicit VxGeode(const KWPtr<VxImageSource>& source);
    /// Copies the scene-object fields, shares the light filter and the image
    /// source and copies lit; no filters, the other fields at their defaults.
    VxGeode(const VxGeode& other);
    VxGeode& operator=(const VxGeode&) = delete;

    // --- Virtual operations of VxSceneObject that the geode implements ---------
    ~VxGeode() override;
    /// The box of the points of position (which this base cannot give).
    void localBoundingBox(KWBox<double>& box) const override;
    void boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const override;
    /// (0, 0, 1, 0); (0, 0, 0, 1) when farAway.
    KWVector4<double> plane() const override;
    /// @throws KWUnsupportedOperationException "not implemented yet".
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    /// @throws KWNullPointerException without an image source.
    void print(std::ostream& out, int indent) const override;

    // --- Virtual operations of the geode, in slot order (17–35) ----------------
    /// The corner points. @throws KWUnsupportedOperationException "subclass
    /// must implement" in this base.
    virtual void position(KWArray<KWVector3<double>>& points) const;
    /// (0, 0, 1).
    virtual KWVector3<double> normal() const;
    /// The image for "color". @throws KWIllegalArgumentException
    /// "no such texture: " and the name for any other name.
    virtual KWPtr<VxImageSource> texture(const VxString& name) const;
    virtual KWPtr<VxImageSource> texture() const;
    /// Switches a default-space source to object space, then sets it as the
    /// "color" texture. @throws KWIllegalArgumentException for another name.
    virtual void setTexture(const VxString& name, const KWPtr<VxImageSource>& source);
    virtual void setTexture(const KWPtr<VxImageSource>& source);
    virtual double reflectivity() const;
    virtual void setReflectivity(double value);
    virtual double getReflectionBeginLimit() const;
    virtual void setReflectionBeginLimit(double value);
    virtual double getReflectionEndLimit() const;
    virtual void setReflectionEndLimit(double value);
    virtual double getReflectionFalloffExponent() const;
    virtual void setReflectionFalloffExponent(double value);
    virtual double reflectionBlur() const;
    virtual void setReflectionBlur(double value);
    /// Sets lit and hands the lights, a copy of the material properties (lit
    /// flag and element identifier replaced), the lit-object matrix (a flat
    /// one gets its plane as third column), the flag and the second matrix to
    /// the light filter.
    virtual void setLighting(bool lit, const VxLightSet& lights, const VxMaterialProperties& properties,
                             const KWMatrix44Tmpl<double>& litObjectMatrix, bool flag,
                             const KWMatrix44Tmpl<double>& secondMatrix);
    virtual bool getSmoothEdges() const;
    virtual void setSmoothEdges(bool smooth);

    // --- Non-virtual --------------------------------------------------------------
    /// Resets the reflection values, the falloff, the four flags and
    /// filterIntersections; the reflection blend mode and the shadow bounds
    /// stay.
    void init();
    /// The light filter, made empty first when there is none.
    const KWPtr<VxLightFilter>& getLightFilter() const;
    const KWPtr<VxLightFilter>& getLightFilter();
    /// Assigns the filter's contents to the geode's own filter (shared by its
    /// copies), or gives the geode a copy when it has none.
    void setLightFilter(const VxLightFilter& filter);
    void setLit(bool lit) { _lit = lit; }
    bool isLit() const { return _lit; }
    bool needsShadowMap() const;
    bool writeToShadowMap(std::uint32_t lightID) const;
    const KWMatrix44Tmpl<double>& getLitObjectMap() const;
    bool needsLights() const;
    bool renderInMainScene() const;

    /// The filters applied to the image, in chain order.
    VxImageFilterChain& filters();
    const VxImageFilterChain& filters() const;
    int numFilters() const;

    // --- Public data ----------------------------------------------------------------
    /// Blend mode of the reflection filter that the layer renderer adds.
    VxBlendMode reflectionBlendMode = 0;
    bool nearFade = true;
    bool allowCrop = true;
    bool edgeOnSliver = true;
    /// Intersections of two geodes are filtered when their values add up to
    /// more than 2.
    std::int32_t filterIntersections = 2;
    /// The layer's image bounds with effects; (0, 0, −1, −1) when not set.
    KWRect<double> shadowBounds{0, 0, -1, -1};
    /// The geode is clipped by the depth of what lies in front of it.
    bool depthClip = true;
    /// The geode writes its depth for later geodes.
    bool writesDepth = false;
    /// What the geode shows (its image and the settings it is drawn with)
    /// as a hash its maker vouches for, or zero when unknown. The shadow
    /// maps of a caster with a hash are kept between renders while it, its
    /// place and the lights do not change. Not copied.
    KWHash128 contentHash;

protected:
    mutable KWPtr<VxLightFilter> _lightFilter;
    bool _lit = false;
    KWPtr<VxImageSource> _image;
    VxImageFilterChain _filters;
    double _reflectivity = 0;
    double _reflectionBeginLimit = 0;
    double _reflectionEndLimit = 0;
    double _reflectionFalloffExponent = 1.8;
    double _reflectionBlur = 0;
    bool _smoothEdges = true;
};
