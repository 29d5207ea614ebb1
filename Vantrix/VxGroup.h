#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxAttributesPerRenderInstance.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWPtr.h>

class VxCamera;

/// The inner node of the scene description: an ordered list of children with
/// a transform, plus how the layer renderer treats the subtree (layer order
/// or 3D sorting, projection through its own camera, 360 degrees). Children
/// are shared, never copied: a child in two groups is drawn in both.
class VX_EXPORT VxGroup : public VxSceneObject {
public:
    /// Blend mode 34 (pass-through); no children.
    VxGroup();
    VxGroup(const VxGroup& other);
    VxGroup& operator=(const VxGroup& other);

    // --- Virtual operations of VxSceneObject that the group implements ---------
    ~VxGroup() override;
    /// The union of the children's boxes under their own transforms.
    void localBoundingBox(KWBox<double>& box) const override;
    /// The union of the children's boxes under m · their transforms.
    void boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const override;
    /// (0, 0, 1, 0) when projecting, (0, 0, 0, 0) otherwise.
    KWVector4<double> plane() const override;
    /// The nearest hit among the children (the earlier on a tie).
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    void print(std::ostream& out, int indent) const override;
    /// Recurses into the children with m · transform.
    void widenBounds(KWArray<KWPlane<double>>& planes, const KWMatrix44Tmpl<double>& m, bool& initialised,
                     bool includeDegenerate) const override;

    // --- Virtual operations of the group, in slot order (17–33) ----------------
    virtual int numChildren() const;
    /// @throws KWBadIndexException for an index outside 0 … count − 1.
    virtual const KWPtr<VxSceneObject>& child(int index) const;
    virtual void addChild(const KWPtr<VxSceneObject>& object);
    /// Inserts before index (0 … count). @throws KWBadIndexException.
    virtual void insertChild(int index, const KWPtr<VxSceneObject>& object);
    /// @throws KWBadIndexException.
    virtual KWPtr<VxSceneObject> removeChild(int index);
    /// Removes every entry for the object.
    virtual void removeChild(const KWPtr<VxSceneObject>& object);
    virtual bool layerOrder() const;
    virtual void setLayerOrder(bool layerOrder);
    virtual bool project() const;
    virtual void setProject(bool project);
    /// Stores the camera, then setProject(true), also for an empty pointer.
    virtual void setCamera(const KWPtr<VxCamera>& camera);
    virtual KWPtr<VxCamera> camera() const;
    /// A new group with this group's fields and, as children, only its
    /// lights (shared, in order). The flag is for subclasses.
    virtual KWPtr<VxGroup> createCopyWithJustLights(bool flag) const;
    virtual const VxAttributesPerRenderInstance& getAttributesPerRenderInstance() const;
    virtual VxAttributesPerRenderInstance& getAttributesPerRenderInstance();
    virtual void setAttributesPerRenderInstance(const VxAttributesPerRenderInstance& attributes);
    virtual const char* className() const;

    // --- Non-virtual --------------------------------------------------------------
    bool is360() const { return _is360; }
    void setIs360(bool is360) { _is360 = is360; }
    /// The camera's eye-to-film times its world-to-eye matrix (the latter's
    /// first column scaled by a pixel aspect ratio other than 1); the
    /// identity without a camera.
    void viewProjectionTransform(KWMatrix44Tmpl<double>& out) const;
    KWMatrix44Tmpl<double> viewProjectionTransform() const;

    const KWArray<KWPtr<VxSceneObject>>& children() const { return _children; }

    /// The group's identifier in light links (0: none), and whether lights
    /// outside reach its members (lets lights in) and its own lights reach
    /// beyond it (lets lights out). Both are on for a new group.
    std::int32_t groupIdentifier = 0;
    std::uint8_t letsLightsIn = 1;
    std::uint8_t letsLightsOut = 1;

protected:
    /// Prints the first line of the group's print, with the class name given.
    void printHeader(std::ostream& out, int indent, const char* className) const;
    /// Prints the transform, the camera and the children after the header.
    void printBody(std::ostream& out, int indent) const;

    KWArray<KWPtr<VxSceneObject>> _children;
    bool _layerOrder = false;
    bool _is360 = false;
    bool _project = false;
    KWPtr<VxCamera> _camera;
    VxAttributesPerRenderInstance _attributes;
};
