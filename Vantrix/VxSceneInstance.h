#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxTransformSubject.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWPtr.h>

class VxSceneObject;

/// One occurrence of a scene object: the path of objects from the root down
/// to it, root first and the object last. Paths are filled while a ray is
/// cast through the scene graph.
class VX_EXPORT VxSceneInstance : public VxTransformSubject {
public:
    using Path = KWArray<KWPtr<VxSceneObject>>;

    VxSceneInstance();
    VxSceneInstance(const VxSceneInstance& other);
    VxSceneInstance& operator=(const VxSceneInstance& other);
    /// Same length and the same objects in the same order.
    bool operator==(const VxSceneInstance& other) const;
    bool operator!=(const VxSceneInstance& other) const { return !(*this == other); }

    const Path& path() const { return _path; }
    /// Appends an object to the path. @throws KWNullPointerException for an
    /// empty pointer (path elements are never empty).
    void push(const KWPtr<VxSceneObject>& object);
    /// Takes the last object off the path (nothing for an empty path).
    void pop();

    /// The last element. @throws KWException "no path" for an empty path.
    const KWPtr<VxSceneObject>& getObject() const;

    // --- Virtual operations, in slot order --------------------------------------
    ~VxSceneInstance() override;
    /// @throws KWUnsupportedOperationException "not implemented yet".
    void cast(const KWRay3<double>& ray, VxRayHit& hit) override;
    /// M0 · M1 · … · Mlast of the path's transforms; identity for an empty path.
    void worldMatrix(KWMatrix44Tmpl<double>& m) const override;
    void localBoundingBox(KWBox<double>& box) const override;
    void localMatrix(KWMatrix44Tmpl<double>& m) const override;
    /// The setters decompose the object's transform, replace their part and
    /// rebuild it (translate, rotate, shear, scale); when the transform cannot
    /// be decomposed it stays unchanged.
    void setTranslation(const KWVector3<double>& t) override;
    KWVector3<double> getTranslation() const override;
    void setRotation(const KWQuat<double>& q) override;
    KWQuat<double> getRotation() const override;
    void setScale(const KWVector3<double>& s) override;
    KWVector3<double> getScale() const override;
    virtual void boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const;
    /// The product over all elements but the last; identity for fewer than
    /// two. @throws KWNullPointerException for an empty element.
    virtual void parentToWorldMatrix(KWMatrix44Tmpl<double>& m) const;

private:
    Path _path;
};
