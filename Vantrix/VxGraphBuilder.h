#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <cstdint>
#include <string>

class VxCamera;
class VxGeode;
class VxImageFilter;
class VxRenderer;
class VxRendererBase;
class VxSceneObject;

/// One entry of the graph builder's group stack.
struct VX_EXPORT VxGraphBuilderGroup {
    KWPtr<VxGroup> group;
    /// True for the groups the builder inserted itself (the projection groups
    /// of 3D partitions), false for the groups the caller opened.
    bool synthesised = false;
};

/// Builds one frame's scene for the renderer from the stream of objects and
/// groups a framework hands over while it walks its own scene graph.
///
/// Every object receives a composite order in the order it was handed over,
/// except an object shared between builds (VxSceneObject::sharedBetweenBuilds),
/// which is placed as it is: the group holding it carries its place.
/// Runs of consecutive 3D objects (add3d, add3dFilter) form a 3D partition:
/// a scene of its own, rendered by one solid-renderer source and shown by one
/// geode among the flat layers. Flat layers after a partition go into fresh
/// light-only copies of the open groups, hung below the partition group after
/// everything so far, so that they composite above the partition's image.
///
/// A value object on the caller's stack for one build: made on the root,
/// fed in one pass (every addGroupAndMakeCurrent and startInsertingIntoGroup
/// paired with one endInsertingIntoGroup), finished with render, dropped.
/// One builder is used by one thread; builders on different threads share
/// only the debug switch, the console lock and the scene objects' composite
/// order counter.
///
/// With "VxGraphBuilder" in VANTRIX_DEBUG every traced operation writes one
/// line to the standard error stream under the base library's console lock.
class VX_EXPORT VxGraphBuilder {
public:
    /// Shares root (its composite order becomes 0, the counter 1) and starts
    /// inserting into it. @throws KWNullPointerException for an empty root.
    VxGraphBuilder(const KWPtr<VxGroup>& root, const VxAASettings& aaSettings);
    /// A builder for a sub-scene at the same nesting depth: light-only copies
    /// of other's stack, chained bottom to top (below a partition group of its
    /// own when other has one), with composite orders from 0 and no lights.
    VxGraphBuilder(const VxGraphBuilder& other);
    VxGraphBuilder& operator=(const VxGraphBuilder&) = delete;
    ~VxGraphBuilder();

    // --- Building -----------------------------------------------------------------

    /// Makes group the current insertion group.
    void startInsertingIntoGroup(const KWPtr<VxGroup>& group);
    /// addGroup, then startInsertingIntoGroup.
    void addGroupAndMakeCurrent(const KWPtr<VxGroup>& group);
    /// Adds group as a child of the current insertion group (starting a new
    /// partition first after partitionWorld).
    void addGroup(const KWPtr<VxGroup>& group);
    /// Leaves the current insertion group (and the projection group the
    /// builder put above it); leaving the 3D container closes the open 3D
    /// partition.
    void endInsertingIntoGroup();
    /// Adds a flat object; it closes an open 3D partition.
    void add2d(const KWPtr<VxSceneObject>& object);
    /// Adds a 3D object to the open 3D partition, or to a new one.
    void add3d(const KWPtr<VxSceneObject>& object, KWWorkingGamutValue workingGamut);
    /// Appends filter to the filter chain of the geode that shows the open
    /// (or a new) 3D partition. camera, lights, width, height and equirect are
    /// used when the partition lies inside an equirectangular group.
    void add3dFilter(VxImageFilter* filter, KWWorkingGamutValue workingGamut, const KWPtr<const VxCamera>& camera,
                     const VxLightSet& lights, int width, int height, bool equirect);
    /// Opens a 3D partition for the objects that follow, unless one is open
    /// and no new partition was asked for. With a camera inside an
    /// equirectangular group, the partition's geode goes into that group, or
    /// with equirect into a new equirectangular group of the camera, lights,
    /// width and height; otherwise it goes into the partition group.
    void prepare3d(KWWorkingGamutValue workingGamut, const KWPtr<const VxCamera>& camera, const VxLightSet& lights,
                   int width, int height, bool equirect);
    /// The next flat object, group or 3D object starts a new partition.
    void partitionWorld();
    /// Replaces the lights placed into every new 3D partition.
    void setLights(const VxLightSet& lights);
    /// Appends lights (and ORs their flag).
    void addLights(const VxLightSet& lights);
    /// The lights that the next 3D partition gets.
    const VxLightSet& getLights() const { return _lights; }
    /// The counter's value; the counter increments.
    int getAndIncrementCompositeOrder();

    // --- Queries ------------------------------------------------------------------

    /// The root, or after partitioning the partition group.
    const KWPtr<VxGroup>& worldRoot() const { return _worldRoot; }
    /// @throws KWBadIndexException when the stack is empty.
    const KWPtr<VxGroup>& getCurrentInsertionGroup() const;
    /// Empty when the current insertion group has no children.
    KWPtr<VxSceneObject> getLastChildInCurrentGroup() const;
    /// The product of the stack groups' transforms, bottom first.
    KWMatrix44Tmpl<double> getCurrentLocalToWorld() const;
    /// The geode of the most recent 3D partition (empty before the first).
    const KWPtr<VxGeode>& get3dGeode() const { return _3dGeode; }
    /// The stack, bottom (outermost) first.
    const KWArray<VxGraphBuilderGroup>& stack() const { return _stack; }

    // --- Finishing ----------------------------------------------------------------

    /// A new layer renderer whose scene is the world root.
    KWPtr<VxRenderer> render2d();
    /// The same as render2d.
    KWPtr<VxRendererBase> render();

    // --- Dumps --------------------------------------------------------------------

    /// Composite orders at or above this value are printed as "auto" by the
    /// dumps: they came from the scene objects' process-wide counter, not
    /// from a builder, and change from run to run.
    static constexpr std::int32_t kAutomaticCompositeOrders = 1000000;
    /// Raises the scene objects' process-wide composite-order counter to
    /// kAutomaticCompositeOrders when it is below, so that objects made from
    /// now on dump as "auto". For tests and the command line. Objects shared
    /// between builds dump their order as "shared".
    static void reserveAutomaticCompositeOrders();
    /// A text dump of the scene below root, one object a line, children two
    /// blanks further in: class, name, composite order, element identifier,
    /// blend mode, opacity and every flag that differs from its default;
    /// then, further in, the transform (when not the identity), a group's
    /// camera, a geode's image-source chain (a renderer's scene nested
    /// below it) and filter chain, a light's settings. Stable from run to
    /// run: no addresses, numbers rounded to six significant digits.
    static std::string dump(const VxSceneObject& root);
    /// The same content as a JSON tree: an object for the root with
    /// "children" arrays below.
    static std::string dumpJson(const VxSceneObject& root);
    /// The dumps of the world root.
    std::string dump() const;
    std::string dumpJson() const;

private:
    KWPtr<VxGroup> createPartition();
    void makeNewPartition(bool attach);
    void prepare2d();
    void addChild(const KWPtr<VxSceneObject>& object);
    void push(const KWPtr<VxGroup>& group, bool synthesised);
    /// T(a)·VP(a)·T(a+1)·VP(a+1)·…·T(b) over the stack groups.
    KWMatrix44Tmpl<double> combinedTransform(int a, int b) const;
    void release3d();
    /// "<partition> / <entry>, <entry>…".
    std::string stackText() const;
    void traceStack(const char* what) const;

    KWPtr<VxGroup> _worldRoot;
    KWPtr<VxGroup> _partitionGroup;
    KWPtr<VxGroup> _current3dGroup;
    KWPtr<VxGroup> _3dContainer;
    KWPtr<VxGeode> _3dGeode;
    KWArray<VxGraphBuilderGroup> _stack;
    std::int32_t _compositeOrder = 0;
    bool _needsNewPartition = false;
    VxLightSet _lights;
    VxAASettings _aaSettings;
};
