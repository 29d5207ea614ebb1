#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxRayHit.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>

class KWBlendOptions;
class VxSceneInstance;

/// The base library's blend mode: 0 for scene objects, 34 (pass-through)
/// for groups.
using VxBlendMode = std::int32_t;

/// A node of the scene description that the core and text frameworks build
/// for each frame: groups, geodes, solids, lights and materials. Always held
/// through KWPtr; used by one thread at a time (only the composite-order
/// counter is shared between threads), except objects marked
/// sharedBetweenBuilds (cached geometry), which every build only reads.
class VX_EXPORT VxSceneObject : public KWShared {
public:
    /// An optional value: the value and whether it was set.
    template <class T>
    struct Optional {
        T value{};
        bool isSet = false;
        bool operator==(const Optional&) const = default;
    };

    /// The process-wide counter that gives every new object its composite
    /// order; incremented first, so the first object ever made gets 1.
    static std::atomic<std::int32_t> serial_compositeOrder;

    VxSceneObject();
    /// Copies every field; the name and the blend options are shared.
    VxSceneObject(const VxSceneObject& other);
    VxSceneObject& operator=(const VxSceneObject& other);

    // --- Virtual operations, in slot order --------------------------------------
    ~VxSceneObject() override;
    virtual void setTransform(const KWMatrix44Tmpl<double>& m);
    virtual void setPlacementTransform(const KWMatrix44Tmpl<double>& m);
    virtual void setPlacementBoundsTransform(const KWMatrix44Tmpl<double>& m);
    virtual void setPlacementJitterX(const KWVector2<double>& v);
    virtual void setPlacementJitterY(const KWVector2<double>& v);
    virtual void setPlacementJitterZ(const KWVector2<double>& v);
    virtual void setIndex(std::uint32_t index);
    /// The bounds of the object in its own space.
    virtual void localBoundingBox(KWBox<double>& box) const = 0;
    /// The axis-aligned box of the local box transformed by m (the object's
    /// own transform is not applied: the caller passes the full matrix).
    virtual void boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const;
    /// The plane of a planar object.
    virtual KWVector4<double> plane() const = 0;
    /// Hit test along a ray; instance carries the current path (may be null).
    virtual VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) = 0;
    /// Normalises every plane's normal, then widens the planes (pointing into
    /// the bounded region) until the object lies inside them. True when some
    /// bounds were found.
    virtual bool findBounds(KWArray<KWPlane<double>>& planes, bool includeDegenerate) const;
    virtual void print(std::ostream& out, int indent) const;
    /// Nothing for an identity transform, else the matrix at indent + 2 and a
    /// line end.
    virtual void printTransform(std::ostream& out, int indent) const;
    /// Moves the planes outward so that the corners of the local box under
    /// m · transform lie on their inner side.
    virtual void widenBounds(KWArray<KWPlane<double>>& planes, const KWMatrix44Tmpl<double>& m,
                             bool& initialised, bool includeDegenerate) const;

    // --- Non-virtual ------------------------------------------------------------
    Optional<std::uint32_t>& index() { return _index; }
    const Optional<std::uint32_t>& index() const { return _index; }
    VxBlendMode blendMode() const { return _blendMode; }
    const KWPtr<KWBlendOptions>& blendOptions() const { return _blendOptions; }
    void setBlendMode(VxBlendMode mode, const KWPtr<KWBlendOptions>& options);
    bool preserveOpacity() const { return _preserveOpacity; }
    void setPreserveOpacity(bool preserve) { _preserveOpacity = preserve; }

    /// Writes the composite-order keys as print shows them: the order, then
    /// "/" order2 ["(r)"] when order2 or order3 is set, then "/" order3 when
    /// order3 is set.
    void printCompositeOrder(std::ostream& out) const;

    // --- Public data, set by the frameworks before the object joins a scene ----
    KWMatrix44Tmpl<double> transform;
    KWMatrix44Tmpl<double> placementTransform;
    bool placementTransformSet = false;
    KWMatrix44Tmpl<double> placementBoundsTransform;
    bool placementBoundsTransformSet = false;
    Optional<KWVector2<double>> placementJitterX;
    Optional<KWVector2<double>> placementJitterY;
    Optional<KWVector2<double>> placementJitterZ;

protected:
    Optional<std::uint32_t> _index;
    VxBlendMode _blendMode = 0;
    KWPtr<KWBlendOptions> _blendOptions;
    bool _preserveOpacity = false;

public:
    VxString name;
    /// The producing scene element (core) and glyph number (text).
    std::uint32_t elementID[2] = {0, 0};
    std::int32_t compositeOrder;
    /// A flag that stays with the object it is set on: copies start clear.
    class SharedMark {
    public:
        SharedMark() = default;
        SharedMark(const SharedMark&) {}
        SharedMark& operator=(const SharedMark&) { return *this; }
        SharedMark& operator=(bool on)
        {
            _on = on;
            return *this;
        }
        operator bool() const { return _on; }

    private:
        bool _on = false;
    };
    /// Set once, before the object is handed to more than one build (cached
    /// geometry): no build writes it, so frames built at once may place it.
    /// Its place in a frame's composite order is that of the group that
    /// places it, an object of that build; its own orders stay as made. A
    /// copy is an object of its own and starts unmarked.
    SharedMark sharedBetweenBuilds;
    std::int32_t compositeOrder2 = 0;
    std::int32_t compositeOrder3 = 0;
    bool reverseCompositeOrder2 = false;
    bool farAway = false;
    double opacity = 1.0;
    bool doesReflect = true;
    bool visibleOutsideReflection = true;
    bool blurWithDepthOfField = false;
    bool uniformDepthBlur = false;
    bool flipped = false;
    /// 0: the object keeps its orientation. 1: it faces the camera squarely
    /// (every rotation above it and its own are cancelled). 2: its own
    /// rotation is its whole orientation in camera space. It keeps its
    /// position in every mode.
    std::int32_t cameraFacing = 0;
};
