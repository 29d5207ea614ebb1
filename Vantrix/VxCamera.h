#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cstdint>
#include <iosfwd>

class VxSceneObject;

/// Where a camera's position lies relative to its eye.
enum VxCameraModel : std::int32_t {
    /// The position is the eye (the centre of projection).
    kCameraModelViewpoint = 0,
    /// The position is the centre of the frame, the plane seen unscaled; the
    /// eye lies the focal distance behind it, on the camera's local +z axis.
    kCameraModelFrame = 1,
};

/// How the depth of field reads depth; only stored by cameras.
enum VxDOFDepthMode : std::int32_t {
    kDOFDepthModeDefault = 0,
};

/// The six planes of a view volume. Every normal points into the volume: a
/// point x is inside when normal · (x − point) ≥ 0 for all six.
struct VX_EXPORT VxFrustum {
    KWPlane<double> leftPlane;
    KWPlane<double> rightPlane;
    KWPlane<double> bottomPlane;
    KWPlane<double> topPlane;
    KWPlane<double> nearPlane;
    KWPlane<double> farPlane;

    /// The planes in the order above (0 left … 5 far); i is not checked.
    KWPlane<double>& operator[](int i);
    const KWPlane<double>& operator[](int i) const;
};

/// Maps all six planes of f by the point transform m (transformPlane). Maps
/// every plane it can and then throws KWDivideByZeroException ("transform
/// frustum failed") when any of them could not be mapped.
VX_EXPORT void transform(const KWMatrix44Tmpl<double>& m, VxFrustum& f);

/// The plane `in` mapped by the inverse of the point transform m without
/// inverting m: its equation (normal, −normal · point) taken as a row vector
/// times m, set into out. Undoes transformPlane with the same m. Returns
/// true; out keeps its value when the image has no normal.
VX_EXPORT bool inverseTransformPlane(const KWMatrix44Tmpl<double>& m, const KWPlane<double>& in,
                                     KWPlane<double>& out);

/// Replaces m by its pseudo-inverse, computed through a singular value
/// decomposition with tolerance 0.0001: singular values below it count as
/// zero, so a singular m gets the inverse of its invertible part. Any other m
/// gets its inverse (up to rounding).
VX_EXPORT void svdInvert(KWMatrix44Tmpl<double>& m);

/// The minimal interface of anything that projects: world, local and film
/// matrices, rays, clip planes, depths and frusta.
class VX_EXPORT VxBaseCamera : public KWShared {
public:
    VxBaseCamera() = default;
    VxBaseCamera(const VxBaseCamera&) = default;
    VxBaseCamera& operator=(const VxBaseCamera&) = default;
    ~VxBaseCamera() override;

    /// Camera-local to world space.
    virtual KWMatrix44Tmpl<double> localToWorldMatrix() const = 0;
    /// The inverse of localToWorldMatrix. Throws KWException ("failed to
    /// invert local matrix") when it is singular.
    virtual KWMatrix44Tmpl<double> worldToLocalMatrix() const;
    virtual KWMatrix44Tmpl<double> localToFilmMatrix() const = 0;
    virtual KWMatrix44Tmpl<double> localToFilmMatrixRespectFarDepth() const = 0;
    /// localToFilmMatrix × worldToLocalMatrix.
    virtual KWMatrix44Tmpl<double> worldToFilmMatrix() const;
    virtual KWMatrix44Tmpl<double> localToClipMatrix() const = 0;
    /// The world ray through the film point f (filmback units, centred on the
    /// axis).
    virtual void ray(const KWVector2<double>& f, KWRay3<double>& r) const = 0;
    virtual KWRay3<double> ray(const KWVector2<double>& f) const = 0;
    /// The ray through (p.x, p.y); p.z is ignored.
    virtual KWRay3<double> ray(const KWVector3<double>& p) const = 0;
    virtual void rayMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    /// The near clip plane in world space, its normal pointing away from the
    /// eye; false when the camera has none.
    virtual bool getNearClip(KWPlane<double>* p) const = 0;
    virtual bool getFarClip(KWPlane<double>* p) const = 0;
    virtual double getNearDepth() const = 0;
    virtual double getFarDepth() const = 0;
    virtual void getFrustum(VxFrustum& f, bool toWorld) const = 0;
    virtual void getFrustum(VxFrustum& f, const KWRect<double>& r, bool toWorld) const = 0;
    virtual KWVector4<double> getViewPoint() const = 0;
    virtual KWVector4<double> getViewPointWorld() const = 0;
    /// True: film space stretches x by the pixel aspect ratio.
    virtual bool filmSpaceIsAnamorphic() const;
};

/// The full camera interface and all geometry derived from the stored
/// settings; the settings themselves are kept by subclasses
/// (VxSimpleCamera).
///
/// Quantities used throughout: k = pixel aspect ratio × scale × filmback
/// width / 2; the focal distance D = k / tan(angle of view / 2), the angle of
/// view being horizontal and in degrees; D is 0 for an angle of view within
/// ±1e-7 (an orthographic camera).
///
/// Spaces: local (origin at the camera position, looking along −z, y up),
/// world (through localToWorldMatrix), eye (local moved so that the centre of
/// projection is the origin), clip (OpenGL clip coordinates), film (x and y in
/// filmback units centred on the axis, depth 0 at the near and 1 at the far
/// plane), image (film with x multiplied by the pixel aspect ratio).
///
/// Failures throw the base library's exceptions with the messages named on
/// each operation. A camera is read by one render at a time and must not
/// change while a render uses it.
class VX_EXPORT VxCamera : public VxBaseCamera {
public:
    /// What the clip-space projection is built from.
    struct CameraInternalParams {
        /// filmWidth / filmHeight.
        double aspect = 1;
        /// Degrees.
        double verticalAngleOfView = 0;
        /// Pixel aspect ratio × scale × filmback width.
        double filmWidth = 0;
        /// Scale × filmback height.
        double filmHeight = 0;
        /// Clip coordinates onto the filmback rectangle.
        KWMatrix44Tmpl<double> clipToFilm;
    };

    VxCamera() = default;
    VxCamera(const VxCamera&) = default;
    VxCamera& operator=(const VxCamera&) = default;
    ~VxCamera() override;

    // --- VxBaseCamera ---------------------------------------------------------

    /// Parent transform × translation × rotation, with the upper-left 3x3
    /// replaced by an orthogonal frame whose axes have the length of element
    /// (3,3); the camera's scale is not part of it. Throws
    /// KWIllegalArgumentException ("!KWMath::isZero(w)") when element (3,3)
    /// is within 1e-7 of 0.
    KWMatrix44Tmpl<double> localToWorldMatrix() const override;
    /// Throws KWException ("singular camera local matrix") when the local
    /// matrix cannot be inverted.
    KWMatrix44Tmpl<double> worldToLocalMatrix() const override;
    /// clipToFilm × localToClipMatrix, the depth row rescaled so that film
    /// depth approaches 1 far along the view axis.
    KWMatrix44Tmpl<double> localToFilmMatrix() const override;
    KWMatrix44Tmpl<double> localToFilmMatrixRespectFarDepth() const override;
    KWMatrix44Tmpl<double> localToFilmMatrix(bool respectFarDepth) const;
    KWMatrix44Tmpl<double> worldToFilmMatrix() const override;
    /// The OpenGL perspective of the camera's model (the identity for a model
    /// that is neither viewpoint nor frame).
    KWMatrix44Tmpl<double> localToClipMatrix() const override;
    void ray(const KWVector2<double>& f, KWRay3<double>& r) const override;
    KWRay3<double> ray(const KWVector2<double>& f) const override;
    KWRay3<double> ray(const KWVector3<double>& p) const override;
    void rayMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// False for an orthographic camera and when the plane cannot be built
    /// (exceptions are swallowed).
    bool getNearClip(KWPlane<double>* p) const override;
    /// As getNearClip at the far depth, its normal facing the eye; also false
    /// when far crop is off.
    bool getFarClip(KWPlane<double>* p) const override;
    /// The near plane.
    double getNearDepth() const override;
    /// The far plane, plus D for a frame camera.
    double getFarDepth() const override;
    void getFrustum(VxFrustum& f, bool toWorld) const override;
    /// The frustum of r given in filmback units.
    void getFrustum(VxFrustum& f, const KWRect<double>& r, bool toWorld) const override;
    /// Homogeneous: the eye position (w = 1), or for an orthographic camera
    /// the view direction (w = 0).
    KWVector4<double> getViewPoint() const override;
    KWVector4<double> getViewPointWorld() const override;

    // --- Matrices and spaces ---------------------------------------------------

    /// Takes every setting of c through the virtual setters (the rotation
    /// order excepted).
    virtual void copy(const VxCamera& c);
    /// diag(1 / pixel aspect ratio, 1, 1, 1).
    virtual KWMatrix44Tmpl<double> imageToFilmMatrix() const;
    /// diag(pixel aspect ratio, 1, 1, 1).
    virtual KWMatrix44Tmpl<double> filmToImageMatrix() const;
    virtual KWMatrix44Tmpl<double> eyeToFilmMatrix() const;
    virtual KWMatrix44Tmpl<double> eyeToFilmMatrixRespectFarDepth() const;
    /// The world plane facing the camera at distance d in front of the eye,
    /// its normal pointing away from the eye.
    virtual KWPlane<double> getPlaneAtDistance(double d) const;
    /// The plane facing the camera at its focal distance (the angle of view
    /// raised to at least 5 degrees for a viewpoint camera), unscaled and
    /// without orthogonalisation.
    virtual void imageToWorldMatrix(KWMatrix44Tmpl<double>& m) const;
    virtual void worldToImageMatrix(KWMatrix44Tmpl<double>& m) const;
    virtual KWMatrix44Tmpl<double> eyeToWorldMatrix() const;
    virtual KWMatrix44Tmpl<double> worldToEyeMatrix() const;
    /// The frustum of r given in eye-filmback units, placed on the image
    /// plane; local unless toWorld.
    virtual void getEyeFrustum(VxFrustum& f, const KWRect<double>& r, bool toWorld) const;
    virtual void getCameraInternalParams(CameraInternalParams& p) const;
    virtual KWVector2<double> getFilmback() const = 0;
    /// (−w/2, −h/2, w, h) of the filmback.
    virtual KWRect<double> getFilmbackRect() const;
    virtual void setFilmback(const KWVector2<double>& filmback) = 0;
    /// Fits *r about its centre to the filmback's aspect, then sets *m to the
    /// matrix that maps the filmback rectangle onto *r.
    virtual void calcFilmSpaceTransform(KWRect<double>* r, KWMatrix44Tmpl<double>* m) const;
    /// (pixel aspect ratio × scale × width, scale × height) of the filmback.
    virtual KWVector2<double> getEyeFilmback() const;
    virtual KWRect<double> getEyeFilmbackRect() const;
    /// D.
    virtual double getFocalDistance() const;
    /// (0, 0, 0) for a viewpoint camera, (0, 0, D) for a frame camera; throws
    /// KWException ("ortho cameras don't have a center of projection") for
    /// an orthographic frame camera.
    virtual KWVector3<double> getLocalCenterOfProjection() const;
    /// The eye in the parent's space (the parent transform not applied);
    /// throws as getLocalCenterOfProjection.
    virtual KWVector3<double> getCenterOfProjection() const;
    /// Homogeneous local eye: (0, 0, 0, 1) for a viewpoint camera,
    /// (0, 0, k·cos(aov/2), sin(aov/2)) for a frame camera.
    virtual KWVector4<double> getLocalEyePosition() const;
    /// The point at the focal distance in front of the eye, in the parent's
    /// space: the translation for a frame camera. Throws KWException
    /// ("viewpoint cameras must have a positive angle of view") for an
    /// orthographic viewpoint camera.
    virtual KWVector3<double> getFocalPoint() const;
    /// The translation transformed by the parent transform.
    virtual KWVector3<double> getPosition() const;
    /// Moves the translation t (parent space) from one model to the other,
    /// in world space. Throws KWException ("singular parent matrix") when the
    /// parent transform cannot be inverted.
    virtual void adjustTranslationForModel(VxCameraModel from, VxCameraModel to, KWVector3<double>& t) const;
    virtual void adjustFarPlaneForModel(VxCameraModel from, VxCameraModel to, double& farPlane) const;
    /// Changes the model keeping the picture: the same eye, the same far
    /// limit.
    virtual void convertToModel(VxCameraModel model);
    /// Rotates to q while the world point pivot keeps its place in the
    /// picture.
    virtual void setRotation(const KWQuat<double>& q, const KWVector3<double>& pivot);
    virtual void setEulerRotation(const KWVector3<double>& e);
    /// The rotation's Euler angles in the camera's rotation order.
    virtual KWVector3<double> getEulerRotation() const;
    virtual void setEulerRotation(const KWVector3<double>& e, const KWVector3<double>& pivot);

    // --- Stored settings ------------------------------------------------------

    virtual KWMatrix44Tmpl<double> getParentTransform() const = 0;
    virtual void setParentTransform(const KWMatrix44Tmpl<double>& m) = 0;
    virtual void getTranslation(KWVector3<double>* t) const = 0;
    virtual void setTranslation(const KWVector3<double>& t) = 0;
    virtual void getRotation(KWQuat<double>* q) const = 0;
    virtual void setRotation(const KWQuat<double>& q) = 0;
    virtual double getScale() const = 0;
    virtual void setScale(double scale) = 0;
    /// Degrees, horizontal.
    virtual double getAngleOfView() const = 0;
    virtual void setAngleOfView(double degrees) = 0;
    virtual double getNearPlane() const = 0;
    virtual void setNearPlane(double nearPlane) = 0;
    virtual double getNearPlaneFade() const = 0;
    virtual void setNearPlaneFade(double fade) = 0;
    virtual bool getNearFadePoints(KWVector3<double>& a, KWVector3<double>& b) const = 0;
    virtual double getFarPlane() const = 0;
    virtual void setFarPlane(double farPlane) = 0;
    virtual double getFarPlaneFade() const = 0;
    virtual void setFarPlaneFade(double fade) = 0;
    virtual bool getFarFadePoints(KWVector3<double>& a, KWVector3<double>& b) const = 0;
    virtual void setFarCrop(bool crop) = 0;
    virtual bool getFarCrop() const = 0;
    virtual VxCameraModel getCameraModel() const = 0;
    virtual void setCameraModel(VxCameraModel model) = 0;
    virtual RotationOrder getRotationOrder() const = 0;
    virtual void setRotationOrder(RotationOrder order) = 0;
    virtual bool getCrop() const = 0;
    virtual void setCrop(bool crop) = 0;
    /// 1 with crop, else 0.
    virtual double getCropFraction() const;
    virtual double getPixelAspectRatio() const = 0;
    virtual void setPixelAspectRatio(double ratio) = 0;
    /// Finite translation and rotation, and a finite angle of view that is
    /// not negative.
    virtual bool isOkay() const;
    /// Moves and rescales the camera, without turning it, so that object
    /// (seen through worldToObject) fills the film rectangle r (filmback
    /// units); flag is handed to the object's findBounds. False, with the
    /// camera unchanged, when a frustum plane cannot be mapped into object
    /// space or the object has no bounds. The rotation, angle of view and
    /// planes never change.
    /// @throws KWException ("orthographic intersection failed", "horizontal
    ///         planes don't meet", "vertical planes don't meet", "intersection
    ///         lines aren't perpendicular") before any change when the bounded
    ///         planes give no eye position.
    /// @throws KWNullPointerException for a null object.
    virtual bool fit(VxSceneObject* object, const KWMatrix44Tmpl<double>& worldToObject, const KWRect<double>& r,
                     bool flag);
    /// Animated cameras advance here; false for a still camera.
    virtual bool update();
    virtual void setAnimTime(double t);
    /// The camera that replaces this one; none for a still camera.
    virtual KWPtr<VxCamera> replacement() const;
    virtual bool isAnimating() const;

    virtual bool getApplyDOF() const = 0;
    virtual void setApplyDOF(bool apply) = 0;
    virtual double getAperture() const = 0;
    virtual void setAperture(double aperture) = 0;
    virtual double getDOFOffset() const = 0;
    virtual void setDOFOffset(double offset) = 0;
    virtual double getDOFNear() const = 0;
    virtual void setDOFNear(double nearDistance) = 0;
    virtual double getDOFFar() const = 0;
    virtual void setDOFFar(double farDistance) = 0;
    virtual bool getDOFFarInfinite() const = 0;
    virtual void setDOFFarInfinite(bool infinite) = 0;
    virtual int getDOFFilter() const = 0;
    virtual void setDOFFilter(int filter) = 0;
    virtual int getDOFFilterShape() const = 0;
    virtual void setDOFFilterShape(int shape) = 0;
    virtual int getDOFFilterSides() const = 0;
    virtual void setDOFFilterSides(int sides) = 0;
    virtual VxDOFDepthMode getDOFDepthMode() const = 0;
    virtual void setDOFDepthMode(VxDOFDepthMode mode) = 0;

    /// One line of settings, then the local-to-world matrix.
    virtual void print(std::ostream& out, int indent) const;

    // --- Helpers --------------------------------------------------------------

    /// pixelAspect × scale × filmbackWidth / 2 / tan(aov / 2); no guard for a
    /// zero angle.
    static double computeFocalDistance(double aov, double pixelAspect, double scale, double filmbackWidth,
                                       double filmbackHeight);
    /// Moves t (parent space) by the rotated (0, 0, ∓d) between the models,
    /// d being the focal distance of the settings given. Nothing when from
    /// equals to.
    static void adjustTranslationForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                          double scale, double filmbackWidth, double filmbackHeight,
                                          const KWQuat<double>& rotation, KWVector3<double>& t);
    static void adjustTranslationForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                          double scale, double filmbackWidth, double filmbackHeight,
                                          KWVector3<double>& t);
    static void adjustFarPlaneForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                       double scale, double filmbackWidth, double filmbackHeight, double& farPlane);

    void getNearFarPlanes(double* nearPlane, double* farPlane) const;
    void setNearFarPlanes(double nearPlane, double farPlane);

    /// Whether the angle of view lies within ±1e-7 (an orthographic view).
    bool isOrthographic() const;

protected:
    /// The depth row of a film matrix rescaled so that film depth approaches
    /// 1 far along the view axis: with v = m × (0, 0, 1, 0), elements 8 to 11
    /// are multiplied by v.w / v.z when both are non-zero and the ratio is
    /// not 1.
    static void rescaleFarDepth(KWMatrix44Tmpl<double>& m);
};
