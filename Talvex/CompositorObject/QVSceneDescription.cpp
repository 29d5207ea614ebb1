/*
 * Builds a plain-data snapshot of a scene: its node tree, node map, dependencies, static hash,
 * repaired IDs and skipped elements. QVSceneDescription::describe reads the scene's current time
 * once and hands it down, so all time-dependent values belong to the same moment. sdDescribeNode
 * recurses through masks and child nodes and, on request, has sdDescribeChannels walk each node's
 * channel folders. The result holds text, numbers and IDs instead of pointers into the scene, so
 * it can be kept after the scene changes.
 */
#include <Talvex/CompositorObject/QVSceneDescription.h>

#include <Talvex/CompositorObject/QVImageMask.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Contourkit/QVChannelShape.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVFactory.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// The pointer serves only as a null test; the name comes from the type, which callers obtain with
// typeid on the dereferenced object to get its dynamic class.
std::string sdClassNameOf(const void* object, const std::type_info& type)
{
    if (!object)
        return std::string();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence the free deleter. If it fails, the mangled
    // name is used, so an existing object still gets a name.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string sdNumber(double value)
{
    char text[64];
    // 17 significant digits are enough to restore any finite double exactly, so this is the
    // fallback when no shorter text does.
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest text that reads back the same.
    for (int digits = 1; digits < 17; ++digits) {
        // Tries 1 to 16 digits and stops at the first that parses back to the same value. 0.1
        // succeeds with one digit and avoids 0.10000000000000001, while 1920 fails as 2e+03 and
        // 1.9e+03 and is returned as 1.92e+03.
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
        if (std::strtod(shorter, nullptr) == value)
            return shorter;
    }
    return text;
}

void sdDescribeChannels(const QVChannelFolder& folder, const std::string& prefix, const CMTime& now,
                      std::vector<QVSceneDescription::Channel>& out)
{
    for (const QVChannelBase* child : folder.getChildren()) {
        // Effects and behaviours are described as objects of their own.
        if (!child || dynamic_cast<const QVChannelObjectRootBase*>(child))
            continue;
        // The path is built from channel IDs, not names, so it doesn't depend on what a channel is
        // called: a child 5 in folder 2 of the root gets the path 2/5.
        QVSceneDescription::Channel channel;
        channel.path = prefix + std::to_string(child->getID());
        channel.name = child->getName().toUTF8();
        if (const auto* valued = dynamic_cast<const QVChannel*>(child)) {
            // The time passed in is global, and each channel converts it to its own local time
            // before it is evaluated.
            const double value = valued->getValueAsDouble(valued->globalToLocalTime(now));
            // A value that is no number is given as text ("nan", "inf").
            channel.numeric = std::isfinite(value);
            channel.value = channel.numeric ? sdNumber(value) : (std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
            channel.animated = valued->isAnimated();
        } else if (const auto* text = dynamic_cast<const QVChannelText*>(child)) {
            channel.value = text->getString().toUTF8();
        }
        // Tested separately from the value casts above, so a channel that has a value and is also
        // a folder gets both its value and its children.
        if (const auto* sub = dynamic_cast<const QVChannelFolder*>(child))
            sdDescribeChannels(*sub, channel.path + "/", now, channel.children);
        out.push_back(std::move(channel));
    }
}

double sdValue(const QVChannel& channel, const CMTime& now)
{
    return channel.getValueAsDouble(channel.globalToLocalTime(now));
}

// Fills the common fields first, then one section for each kind the node can be cast to. The casts
// are independent, and a section whose cast fails keeps its default. Masks and children are
// described by the same function with the same time and channel setting.
QVSceneDescription::Node sdDescribeNode(QVSceneNode& node, const CMTime& now, bool withChannels)
{
    QVSceneDescription::Node out;
    out.id = node.getInstanceID();
    out.className = sdClassNameOf(&node, typeid(node));
    if (QVFactory* factory = node.getFactory())
        out.factoryID = factory->getClassID().getUTF8String();
    out.name = node.getName().toUTF8();
    // The written bit is masked out, so it alone can't make two descriptions of a node differ.
    out.flags = node.getFlags() & ~std::uint32_t(kQVSceneNodeWritten);
    // Hidden behaviours are listed apart as built-in ones, so the other list holds just those that
    // are not hidden.
    for (QVBehavior* behavior : node.getBehaviors())
        if (behavior)
            (behavior->isHidden() ? out.builtInBehaviors : out.behaviors).push_back(behavior->getName().toUTF8());
    for (QVEffect* effect : node.getEffects())
        if (effect)
            out.effects.push_back(effect->getName().toUTF8());
    for (QVSceneNode* mask : node.maskList())
        if (mask)
            out.masks.push_back(sdDescribeNode(*mask, now, withChannels));
    // Asked only when at least one mask was described; otherwise the field keeps its default.
    if (auto* element = dynamic_cast<QVElement*>(&node); element && !out.masks.empty())
        out.masksEnabled = element->hasEnabledMasks();
    if (auto* group = dynamic_cast<QVGroup*>(&node)) {
        QVSceneDescription::Group modes;
        modes.dimensionType = group->getDimensionType();
        modes.flattened = group->isFlattened();
        // The channel is read as a double, and any value other than 0 counts as on.
        modes.fixedResolution = sdValue(group->getFixedResolutionChannel(), now) != 0;
        modes.fixedWidth = group->getFixedWidthChannel().getValueAsUint(
            group->getFixedWidthChannel().globalToLocalTime(now));
        modes.fixedHeight = group->getFixedHeightChannel().getValueAsUint(
            group->getFixedHeightChannel().globalToLocalTime(now));
        out.group = modes;
    }
    if (auto* camera = dynamic_cast<QVCamera*>(&node)) {
        QVSceneDescription::Camera lens;
        lens.type = camera->getCameraTypeChannel().getValueAsInt(camera->getCameraTypeChannel().globalToLocalTime(now));
        lens.angleOfView = sdValue(camera->getAngleOfViewChannel(), now);
        lens.nearPlane = sdValue(camera->getNearPlaneChannel(), now);
        lens.farPlane = sdValue(camera->getFarPlaneChannel(), now);
        out.camera = lens;
    }
    if (auto* light = dynamic_cast<QVLight*>(&node)) {
        QVSceneDescription::Light lamp;
        lamp.type = light->getTypeChannel().getValueAsInt(light->getTypeChannel().globalToLocalTime(now));
        lamp.red = sdValue(light->getColorChannel().getRed(), now);
        lamp.green = sdValue(light->getColorChannel().getGreen(), now);
        lamp.blue = sdValue(light->getColorChannel().getBlue(), now);
        lamp.intensity = sdValue(light->getIntensityChannel(), now);
        lamp.shadows = light->getShadowFolder().hasShadows(now);
        out.light = lamp;
    }
    if (auto* rotoshape = dynamic_cast<QVRotoshape*>(&node)) {
        const QVYtShape& shape = rotoshape->getShape();
        // One local time, taken from the shape's root folder, serves all the shape channels below.
        const CMTime t = shape.getRootFolder()->globalToLocalTime(now);
        static const char* const kKinds[] = {"linear", "bezier", "bspline", "catmullRom", "ellipse", "rectangle"};
        const std::int32_t kind = shape.getInterpolationChannel()->getValueAsInt(t);
        QVSceneDescription::Shape described;
        // The range check guards the table lookup: 2 gives bspline, while a value outside 0 to 5,
        // such as 7, is given as the text 7.
        described.kind = kind >= 0 && kind <= 5 ? kKinds[kind] : std::to_string(kind);
        // A geometric shape counts as closed whatever its closed channel says.
        described.closed = shape.getClosedChannel()->getValueAsInt(t) != 0 || shape.isGeometricShape();
        described.vertices = shape.getCurve()->getNumberOfVertices();
        described.fill = shape.getFillFolder()->isEnabled();
        // A disabled stroke reports width 0 even if its width channel holds another value, so 0
        // can mean that no outline is drawn.
        described.outlineWidth =
            shape.getStrokeFolder()->isEnabled() ? shape.getStrokeWidthChannel()->getValueAsDouble(t) : 0;
        described.feather = shape.getSoftEdgeRadiusChannel()->getValueAsDouble(t);
        described.mask = shape.isMask();
        described.maskMode = shape.getMaskBlendModeChannel()->getValueAsInt(t);
        described.maskInverted = shape.getInvertMaskChannel()->getValueAsInt(t) != 0;
        out.shape = described;
    }
    if (auto* mask = dynamic_cast<QVImageMask*>(&node)) {
        QVSceneDescription::ImageMask described;
        // The source is given by its object ID rather than described in place; the ID can be
        // looked up among the described nodes or in the node map.
        described.source = mask->getSourceChannel().getImage().getObjectID();
        described.colorChannel = mask->getColorChannel();
        described.blendMode = mask->getMaskBlendMode();
        described.invert = mask->getInvert();
        described.stencil = mask->getStencil();
        described.stretch = mask->getStretch();
        out.imageMask = described;
    }
    // Children come out in the order of the node's list, and null entries are dropped.
    for (QVSceneNode* child : node.descendantList())
        if (child)
            out.children.push_back(sdDescribeNode(*child, now, withChannels));
    if (withChannels)
        sdDescribeChannels(*node.getRootChannel(), std::string(), now, out.channels);
    return out;
}

} // namespace

// Needs a non-const scene and reads it live, so the scene should not be changed by others during
// the call.
QVSceneDescription QVSceneDescription::describe(QVScene& scene, bool withChannels)
{
    QVSceneDescription out;
    const CMTime now = scene.getCurrentTime();
    for (QVSceneNode* node : scene.getRootNodes())
        if (node)
            out.roots.push_back(sdDescribeNode(*node, now, withChannels));
    // The map is listed flat and covers every registered object, not just scene nodes, so it can
    // be compared with the tree in roots.
    for (QVObjectManipulator* object : scene.getNodeMap().getAllNodes()) {
        if (!object)
            continue;
        out.nodeMap.push_back(MapEntry{object->getInstanceID(), sdClassNameOf(object, typeid(*object)),
                                       object->getName().toUTF8()});
    }
    // IDs whose dependant set is empty are left out, so an entry always has at least one
    // dependant.
    for (const auto& [id, dependants] : scene.getDependencyGraph()) {
        if (dependants.empty())
            continue;
        out.dependencies.push_back(Dependency{id, std::vector<std::uint32_t>(dependants.begin(), dependants.end())});
    }
    {
        // The hash gets a fresh stream, so nothing written earlier can influence it.
        KWHashWriteStream stream;
        out.staticHash = scene.getStaticHash(stream).getUTF8String();
    }
    // Both the old and the new ID are kept, so a reference to the old one can be traced to the
    // object that now has the new one.
    for (const QVScene::RepairedID& repaired : scene.getRepairedIDs())
        out.repairedIDs.push_back(Repair{repaired.oldID, repaired.newID, repaired.name.toUTF8()});
    for (const QVScene::SkippedElement& skipped : scene.getSkippedElements())
        out.skippedElements.push_back(Skipped{skipped.line, skipped.text.toUTF8()});
    return out;
}
