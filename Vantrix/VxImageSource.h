#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <iosfwd>
#include <set>

class NBNode;
class QVRenderParams;
class VxAgent;
class VxGeode;
class VxImagePolygon;
class VxLight;
class VxPolygon;
class VxRenderParameters;
class KWHash128;
struct CMTime;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWRect;

/// The base of every pixel producer the renderer pulls. A source never looks
/// at who pulls it: an agent (VxAgent) asks how much of the output pixel
/// transform it renders itself, lets it reduce that transform, and calls
/// getNimbrel, which answers the root of an image-graph subgraph (an empty
/// reference: nothing to draw).
///
/// Sources are shared through KWPtr; the count block lives in the virtual
/// KWShared_base, so any raw pointer to a source may be wrapped again and
/// joins the same count. A source never deletes another source.
///
/// The virtual operations below are shared by the renderer, the core's and
/// the text framework's sources: their order is fixed, new ones go at the
/// end.
class VX_EXPORT VxImageSource : public virtual KWShared_base {
public:
    /// The space in which a source delivers its pixels.
    enum ImageSpace : int32_t {
        kImageSpaceDefault = 0,  ///< whatever image space the agent has
        kImageSpaceObject = 1,   ///< the plane of the object being drawn
        kImageSpaceFilm = 2,     ///< the camera's film plane (screen space)
        kImageSpaceDocument = 3, ///< document space
    };

    VxImageSource();
    VxImageSource(const VxImageSource& other);
    VxImageSource& operator=(const VxImageSource& other);
    ~VxImageSource() override;

    /// A new shared copy. The base throws KWUnsupportedOperationException
    /// "subclass must implement".
    virtual KWPtr<VxImageSource> clone() const;
    /// The rectangle the source's pixels cover in its own image space; false
    /// (and out left alone) when the source does not know it.
    virtual bool getBoundary(VxAgent& agent, KWRect<double>* out);
    /// True when the output's edges are already anti-aliased, so the agent
    /// does not rasterise them.
    virtual bool filteredEdges();
    /// The deep form: a filter may answer for its input. The base asks
    /// filteredEdges().
    virtual bool filteredEdges(bool deep);
    /// The source that is actually pulled for these parameters: itself.
    virtual VxImageSource* getDelegate(const VxRenderParameters& parameters);
    /// How much of the pixel transform the source renders directly:
    /// 0 identity only, 1 scale, 2 and 3 scale (with flips) and translation,
    /// 4 also rotation about the view axis, 5 any affine map, 6 and above any
    /// transform with perspective.
    virtual int pixelTransformSupport(const VxRenderParameters& parameters) = 0;
    /// Reduces the matrix in place to what pixelTransformSupport allows.
    virtual void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters);
    /// The pixel transform a parent adopts from this source; the base calls
    /// fixPixelTransform.
    virtual void fixSourcePixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m,
                                         const VxRenderParameters& parameters);
    virtual ImageSpace imageSpace();
    virtual void setImageSpace(ImageSpace space);
    /// True: an agent made for this source takes over its parent's
    /// useSourcePixelSpace. False in the base.
    virtual bool inheritUseSourcePixelSpace();
    /// The image-graph node of the source for this (child) agent; an empty
    /// reference when there is nothing to draw.
    virtual NBRef<NBNode> getNimbrel(VxAgent& agent) = 0;
    /// Pulls the source through a fresh root agent made for it.
    virtual NBRef<NBNode> getNimbrel(const VxRenderParameters& parameters);
    /// Bytes of render memory; images already counted are in `counted`.
    virtual uint64_t estimateRenderMemory(std::set<KWHash128>& counted);
    /// A one-line description: the class name.
    virtual VxString repr() const;
    /// The indent, the class name and a newline.
    virtual void print(std::ostream& os, int indent) const;
    /// The source to draw at a time of the document: itself (sharing its
    /// count). The core's parameters are only named here; the renderer never
    /// looks into them.
    virtual KWPtr<VxImageSource> getSourceAtTime(CMTime time, bool flag, const QVRenderParams& parameters);
    /// Lets a source change a shadow caster's placement for one light; the
    /// base does nothing.
    virtual void adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                          VxPolygon& polygon, KWRect<double>& bounds);
    /// True when the source applies depth of field itself.
    virtual bool handlesDepthOfField();

    /// The integer pixel rectangle around a polygon: (0, 0, −1, −1) when it
    /// has no vertices, else floor(min + 1e-7) to ceil(max).
    static KWRect<int> polyToDOD(const VxImagePolygon& polygon);
    /// Two spaces per indentation level.
    static void printIndent(std::ostream& os, int indent);
    /// The name of the dynamic class, without decoration.
    VxString className() const;

private:
    ImageSpace _imageSpace = kImageSpaceDefault;
};
