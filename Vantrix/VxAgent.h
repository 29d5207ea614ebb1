#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <utility>

class NBNode;
class NBRenderer;
class VxRenderParameters;
template <class T> class KWVector4;

/// A record of matrices owned by an agent (see VxAgent::dataStack).
/// Deleting a record deletes the records behind it first, so deleting the
/// head frees the whole chain.
class VX_EXPORT VxAgentData {
public:
    VxAgentData();
    VxAgentData(const VxAgentData&) = delete;
    VxAgentData& operator=(const VxAgentData&) = delete;
    virtual ~VxAgentData();

    VxAgentData* next = nullptr;
};

/// The four matrices a change of image space makes: pixel transform,
/// film-to-image, object-to-image and image-to-world.
class VX_EXPORT VxAgentTransformData : public VxAgentData {
public:
    VxAgentTransformData();
    ~VxAgentTransformData() override;

    KWMatrix44Tmpl<double> m[4];
};

/// One matrix: a pixel transform set with setPixelTransform.
class VX_EXPORT VxAgentMatrixData : public VxAgentData {
public:
    explicit VxAgentMatrixData(const KWMatrix44Tmpl<double>& matrix);
    ~VxAgentMatrixData() override;

    KWMatrix44Tmpl<double> m;
};

/// The scratch matrices of one pull, M0 to M14: one block per pull, kept on
/// the pulling thread's stack. The child agent of the pull points into it.
struct VX_EXPORT VxAgent_getNimbrel_Matrixes {
    KWMatrix44Tmpl<double> m[15];
};

/// The context that travels down the renderer while image sources are turned
/// into image-graph nodes: the render parameters, the chain of spaces from an
/// object's plane to the pixels of the output (object, world, eye, eye-0,
/// film, document, image, pixel), the region of interest, clip planes, the
/// crop polygon, the colour spaces asked for and obtained, and the node of
/// the last pull.
///
/// Agents form a tree. Whoever starts a render makes a root agent; pulling a
/// source (getNimbrel) makes a short-lived child for it that inherits the
/// parent's spaces, region of interest, clip planes and colour requests.
///
/// Matrix references. The nine matrix fields are pointers to read-only
/// matrices that live elsewhere: the shared identity (never freed), a record
/// of this agent's data stack, a record or pull bundle of an ancestor, or a
/// matrix of whoever made the agent. Records are freed only with the agent
/// that owns them, so everything an agent or its descendants point at stays
/// valid while that agent lives. Hence an agent must not outlive its parent,
/// the agent it was copied from, or a pixel matrix handed to its constructor.
///
/// The class has no virtual operations and its fields are public: the layer
/// renderer's polygon instance derives from it and sets them directly. One
/// thread uses an agent and its children; there is no locking.
class VX_EXPORT VxAgent {
public:
    /// Crop modes.
    enum CropMode : int32_t {
        kCropToPolygon = 0, ///< crop the pulled node to the crop polygon
        kCropNone = 1,      ///< no crop
        kCropToParent = 2,  ///< hand the crop polygon to the parent agent
        kCropToRect = 3,    ///< crop to the whole-pixel rectangle around the crop
    };

    using Matrix = KWMatrix44Tmpl<double>;

    // ---- construction ----
    /// A root agent on the parameters (which must outlive it): no source,
    /// every matrix the identity, crop mode kCropNone when noCrop else
    /// kCropToPolygon, requesting the working colour space.
    VxAgent(const VxRenderParameters& parameters, bool noCrop);
    /// As above with the caller's pixel transform (which must outlive it).
    VxAgent(const VxRenderParameters& parameters, const Matrix* pixel, bool noCrop);
    /// A root agent made for the source.
    VxAgent(VxImageSource* source, const VxRenderParameters& parameters);
    /// The child made for a pull of source through parent.
    VxAgent(VxImageSource* source, VxAgent* parent);
    /// Copies the spaces, regions, clip planes and requests; the copy starts
    /// without own transform, result or crop and points into other's records,
    /// so it must not outlive other.
    VxAgent(const VxAgent& other);
    VxAgent& operator=(const VxAgent&) = delete;
    ~VxAgent();

    // ---- own transform (in image space) ----
    void loadTransform(const Matrix& m);
    /// transform ← transform × m (loadTransform without one).
    void multTransform(const Matrix& m);
    void clearTransform();

    // ---- spaces ----
    /// Re-expresses the matrices so that image space becomes the given space.
    /// @throws KWDivideByZeroException "getImageToObjectTransform: failed to
    ///         invert" when object space is asked for and object-to-image is
    ///         singular.
    void setImageSpace(VxImageSource::ImageSpace space);
    /// Makes the pixel transform m (nothing when it differs by less than 1e-7
    /// in every element).
    void setPixelTransform(const Matrix& m);
    void setUseSourcePixelSpace(bool on) { useSourcePixelSpace = on; }

    // ---- transform queries ----
    Matrix getObjectToFilmTransform() const;
    void getObjectToFilmTransform(Matrix& out) const;
    Matrix getFilmToWorldTransform() const;
    void getFilmToWorldTransform(Matrix& out) const;
    Matrix getFilmToImageTransform() const;
    void getFilmToImageTransform(Matrix& out) const;
    /// @throws KWDivideByZeroException "getImageToFilmTransform: failed to invert"
    Matrix getImageToFilmTransform() const;
    void getImageToFilmTransform(Matrix& out) const;
    Matrix getObjectToImageTransform() const;
    void getObjectToImageTransform(Matrix& out) const;
    /// @throws KWDivideByZeroException "getImageToObjectTransform: failed to invert"
    Matrix getImageToObjectTransform() const;
    void getImageToObjectTransform(Matrix& out) const;
    /// Never throws; *ok (when given) tells success (identity on failure).
    Matrix getImageToObjectTransform(double tolerance, bool* ok) const;
    void getImageToObjectTransform(Matrix& out, double tolerance, bool* ok) const;
    /// @throws as getImageToObjectTransform
    Matrix getFilmToObjectTransform() const;
    void getFilmToObjectTransform(Matrix& out) const;
    Matrix getObjectToWorldTransform() const;
    void getObjectToWorldTransform(Matrix& out) const;
    Matrix getImageToWorldTransform() const;
    void getImageToWorldTransform(Matrix& out) const;
    Matrix getWorldToImageTransform() const;
    void getWorldToImageTransform(Matrix& out) const;
    /// @throws as getImageToObjectTransform
    Matrix getWorldToObjectTransform() const;
    void getWorldToObjectTransform(Matrix& out) const;
    Matrix getEyeToWorldTransform() const;
    void getEyeToWorldTransform(Matrix& out) const;
    Matrix getWorldToFilmTransform() const;
    void getWorldToFilmTransform(Matrix& out) const;
    Matrix getObjectToEye0Transform() const;
    void getObjectToEye0Transform(Matrix& out) const;
    const Matrix& getFilmToDocumentTransform() const;
    /// The identity when film-to-document has no inverse.
    Matrix getDocumentToFilmTransform() const;
    /// False (out unchanged) when film-to-document has no inverse.
    bool getDocumentToFilmTransform(Matrix& out) const;
    /// The identity stands in for a missing inverse.
    Matrix getDocumentToImageTransform() const;
    void getDocumentToImageTransform(Matrix& out) const;
    /// @throws as getImageToFilmTransform
    Matrix getImageToDocumentTransform() const;
    void getImageToDocumentTransform(Matrix& out) const;
    Matrix getObjectToPixelTransform() const;
    void getObjectToPixelTransform(Matrix& out) const;
    /// @throws as getImageToObjectTransform, then as getInversePixelTransform
    Matrix getPixelToObjectTransform() const;
    void getPixelToObjectTransform(Matrix& out) const;
    /// @throws KWDivideByZeroException "VxAgent::getInversePixelTransform"
    Matrix getInversePixelTransform(double tolerance = 0.0) const;
    void getInversePixelTransform(Matrix& out, double tolerance = 0.0) const;
    /// The parent's pixel transform (times the client transform); the
    /// identity without a parent.
    Matrix getClientPixelTransform() const;
    void getClientPixelTransform(Matrix& out) const;
    /// @throws KWDivideByZeroException "getInverseClientPixelTransform: failed
    ///         to invert", or as the parent's getInversePixelTransform
    Matrix getInverseClientPixelTransform() const;
    void getInverseClientPixelTransform(Matrix& out) const;
    /// The inverse of the orthonormalised object-to-eye-0 matrix; never throws.
    Matrix getFaceCameraTransform() const;
    void getFaceCameraTransform(Matrix& out) const;

    // ---- clip planes ----
    /// A copy of clipPlanes flattened along (0, 0, 1, 0).
    VxClipSet get2DClipPlanes() const;
    /// The referenced set, or the shared empty set (the same object each time).
    const VxClipSet& getObjectClipPlanes() const;
    const VxClipSet& getWorldClipPlanes() const;

    // ---- region of interest ----
    void setInputROI(const KWRect<int>& roi);
    void clearInputROI();
    /// Copies the parent's input ROI (nothing without a parent).
    void passROI();
    /// Only while the input ROI is empty: each of x, y, width and height
    /// truncated toward zero.
    void setImpliedROI(const KWRect<double>& roi);
    void setClientROI(const KWRect<int>& roi);
    bool haveROI() const { return clientROISet; }
    const KWRect<int>& getROI() const { return clientROI; }
    /// Maps this agent's input ROI through child.pixel × m × inv(pixel) into
    /// the child's client ROI; a singular pixel transform changes nothing.
    void computeROI(const Matrix& m, VxAgent& child);

    // ---- other state ----
    void setFilterSize(float x, float y);
    const KWVector2<float>& getFilterSize() const { return filterSize; }
    void setRequestedColorSpace(const KWColorSpaceHandle& space);
    /// Null when unset.
    const KWColorSpaceHandle& getRequestedColorSpace() const { return requestedColorSpace; }
    void setActualColorSpace(const KWColorSpaceHandle& space);
    void setActualColorSpace(KWColorSpaceHandle&& space) { actualColorSpace = std::move(space); }
    /// The actual colour space, else the working colour space.
    KWColorSpaceHandle getActualColorSpace() const;

    // ---- pulling ----
    /// Turns the source into an image-graph node in this agent's pixel space
    /// (through a child agent), cropped, clipped and colour-conformed; an
    /// empty reference when there is nothing to draw. The node is also left
    /// in `result`.
    /// @throws KWDivideByZeroException for singular film or pixel transforms,
    ///         KWAssertionException "bad cropMode", and whatever the source
    ///         throws; in every case the pull's matrices and child are freed
    ///         and useSourcePixelSpace is false afterwards.
    NBRef<NBNode> getNimbrel(VxImageSource* source);
    /// getNimbrel with the requested colour space set to space for the call.
    NBRef<NBNode> getNimbrelInColorSpace(VxImageSource* source, const KWColorSpaceHandle& space);
    NBRenderer* getNimbrelRenderer() const;
    bool rasterizeEdges() const;
    /// Hands a and m to this agent's source's fixPixelTransform (nothing
    /// without a source).
    void fixPixelTransform(VxAgent& a, Matrix* m);
    /// n conformed from the actual to the requested colour space (n itself
    /// when none is requested).
    NBRef<NBNode> conformToRequestedColorSpace(const NBRef<NBNode>& n);
    /// The transform node for m over n (filter (1, 0.70710677) instead of
    /// (1, 1) for half-height fields).
    NBRef<NBNode> makeNimbrelXForm(const Matrix& m, const NBRef<NBNode>& n);
    NBRef<NBNode> makeNimbrelXForm(const Matrix& m);
    /// The normalising forms: m divided by the length of its last row first
    /// (when that is at least 1e-7). v is not used.
    NBRef<NBNode> makeNimbrelXForm(const Matrix& m, const KWVector2<float>& v, const NBRef<NBNode>& n);
    NBRef<NBNode> makeNimbrelXForm(const Matrix& m, const KWVector2<float>& v);
    VxImagePolygon& getCrop() { return crop; }
    /// The parent's crop becomes p.
    /// @throws KWNullPointerException without a parent.
    void outCrop(const VxImagePolygon& p);
    /// Clips a pixel-space polygon by clipPlanes (image space).
    /// @throws as getInversePixelTransform
    void clipPolygon(VxImagePolygon& p);
    /// Cuts an image-space polygon by clipPlanes and maps it to pixels;
    /// false when the homogeneous transform fails.
    bool projectAndClipPolygon(VxImagePolygon& p, double unused);
    /// The result's domain: (0, 0, −1, −1) and false without a result;
    /// *infinite tells an unbounded domain.
    KWRect<int> getDOD(bool* infinite = nullptr) const;
    /// The crop when it has vertices, else the result's domain.
    VxPolygon getExtent() const;
    /// The rectangle of the last pulled source in this agent's image space.
    /// @throws KWException "can't call getBoundary before getNimbrel",
    ///         "getBoundary failed: infinite DOD", "getBoundary failed"
    KWRect<double> getBoundary();

    // ---- shared statics ----
    /// The identity every unset matrix reference points at; never freed.
    static const Matrix* getIdentity();
    /// A clip set without planes.
    static const VxClipSet& getEmptyClipSet();

    /// Pushes record (with the chain behind it) in front of the data stack.
    void addData(VxAgentData* record);

    // ---- fields ----
    VxAgent* parent = nullptr;
    VxImageSource* source = nullptr;
    VxImageSource* lastSource = nullptr;
    VxImageSource* pixelTransformFixer = nullptr;
    int32_t cropMode = kCropToPolygon;
    int32_t pixelTransformSupport = 6;
    int32_t imageSpace = VxImageSource::kImageSpaceDefault;
    bool useSourcePixelSpace = false;
    const VxRenderParameters* renderParameters = nullptr;
    bool inputROISet = false;
    KWRect<int> inputROI;
    bool clientROISet = false;
    KWRect<int> clientROI;
    /// Clip planes in image space, each with an edge kind.
    VxClipSet clipPlanes;
    const VxClipSet* objectClipPlanes = nullptr;
    const VxClipSet* worldClipPlanes = nullptr;
    const Matrix* pixelTransform = nullptr;
    const Matrix* filmToImage = nullptr;
    const Matrix* objectToImage = nullptr;
    const Matrix* imageToWorld = nullptr;
    const Matrix* objectToWorld = nullptr;
    const Matrix* eyeToWorld = nullptr;
    const Matrix* worldToFilm = nullptr;
    const Matrix* objectToEye0 = nullptr;
    const Matrix* filmToDocument = nullptr;
    /// Inside a projecting group (a flattened 3-D group): from world space,
    /// on the layer's plane, into the group's own space; null elsewhere.
    const Matrix* worldToGroup = nullptr;
    Matrix* transform = nullptr;
    const Matrix* clientTransform = nullptr;
    bool rendererFlag = false;
    /// The pull draws a reflection; handed from agent to agent, false for
    /// agents made from render parameters.
    bool reflectionPass = false;
    NBRef<NBNode> result;
    VxImagePolygon crop;
    KWVector2<float> filterSize{1.0f, 1.0f};
    VxAgentData* dataStack = nullptr;
    KWColorSpaceHandle requestedColorSpace;
    KWColorSpaceHandle actualColorSpace;

private:
    void pointAllAtIdentity();
    /// Step of a pull: the result resampled from the child's pixel space
    /// into this agent's; false when nothing is left to draw.
    bool resampleResult(VxImageSource* s, VxAgent& child, Matrix* bundle);
    /// Step of a pull: the crop by cropMode; false when nothing is left.
    bool applyCrop();
    /// Step of a pull: result conformed as conformToRequestedColorSpace does,
    /// in place.
    void conformResultToRequestedColorSpace();
};

/// Sets an agent's requested colour space for a scope and puts the previous
/// one back at its end.
class VX_EXPORT VxAgentRequestedColorSpaceSentry {
public:
    explicit VxAgentRequestedColorSpaceSentry(VxAgent& agent);
    VxAgentRequestedColorSpaceSentry(VxAgent& agent, const KWColorSpaceHandle& space);
    VxAgentRequestedColorSpaceSentry(const VxAgentRequestedColorSpaceSentry&) = delete;
    VxAgentRequestedColorSpaceSentry& operator=(const VxAgentRequestedColorSpaceSentry&) = delete;
    ~VxAgentRequestedColorSpaceSentry();

private:
    VxAgent& agent;
    KWColorSpaceHandle saved;
};

/// Makes r the image-graph renderer of an agent's render parameters for a
/// scope, marking the render settings as processor or GL rendering with the
/// matching virtual screen; puts renderer, CPU flag and virtual screen back
/// at its end. Use it on the thread that renders with the parameters.
class VX_EXPORT VxAgentRendererSentry {
public:
    VxAgentRendererSentry(VxAgent& agent, NBRenderer* renderer);
    VxAgentRendererSentry(const VxAgentRendererSentry&) = delete;
    VxAgentRendererSentry& operator=(const VxAgentRendererSentry&) = delete;
    ~VxAgentRendererSentry();

private:
    VxAgent& agent;
    NBRef<NBRenderer> savedRenderer;
    bool savedSoftware = true;
    int32_t savedVirtualScreen = 0;
};
