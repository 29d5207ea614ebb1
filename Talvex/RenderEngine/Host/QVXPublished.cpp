// The host render interface: a template's published parameters, listed for
// the host and set by their published names, and the front-camera values of
// a projection effect. Setters hold the render-engine lock (a frame of
// another document may be walking every open scene); the listing takes
// none.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXValue.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelUint32.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

/// A published proxy and its target: null when the proxy's channel is gone
/// or the proxy stands for itself.
struct PublishedProxy {
    // Both pointers are borrowed from the document. They hold only while it keeps these channels,
    // so a list is built and used within one call and never stored.
    QVChannelBase* proxy;
    QVChannelBase* target;
};

/// The published value channels below folder in list order, the folders the
/// publisher made walked in place.
void collectProxies(const QVPublishSettings& settings, const QVChannelFolder& folder,
                    std::vector<PublishedProxy>& out)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (!child)
            continue;
        // A compound channel, such as a colour or a position, is a folder too, but is published as
        // one value. Without the second test it would be split into its components, and the name
        // the host knows would be lost.
        if (child->isFolder() && !child->isCompoundChannel()) {
            collectProxies(settings, *static_cast<QVChannelFolder*>(child), out);
            continue;
        }
        // A hidden proxy is not shown to the host, nor set by it.
        if (!dynamic_cast<QVChannel*>(child) || (child->getFlags() & kQVChannelFlagHidden))
            continue;
        // A proxy that stands for itself is recorded with a null target, so later code can treat
        // it like one whose channel is gone: there is nothing to set.
        QVChannelBase* target = settings.getTargetChannelForProxy(child);
        out.push_back(PublishedProxy{child, target != child ? target : nullptr});
    }
}

/// The scene's published proxies in list order; false without a published
/// list.
bool publishedProxies(QVXDocumentRef* doc, std::vector<PublishedProxy>& out)
{
    // The scene is reached without a test, so callers check qvx::hasScene first. A published list
    // that exists but is empty answers true and adds nothing.
    QVPublishSettings* settings = doc->document->getScene()->getPublishSettings();
    if (!settings || !settings->getPublishedFolder())
        return false;
    collectProxies(*settings, *settings->getPublishedFolder(), out);
    return true;
}

void processNotifications(QVDocument& document)
{
    if (QVNotificationManager* notifications = document.getNotificationManager())
        notifications->processNotifications();
}

/// Sets every target of class T among the proxies named name: 0 when one
/// was set, 7 without a scene, 11 otherwise (or on an exception).
template <class T, class Set>
int setPublishedByName(void* docRef, const KWString& name, Set&& set)
{
    // The callback gets a target already cast to T and answers whether it took the value. Names
    // need not be unique: all matching proxies are tried, and one success is enough for the whole
    // call to succeed.
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        std::vector<PublishedProxy> proxies;
        if (!publishedProxies(doc, proxies))
            return QVX_NOT_DONE;
        // Stays at not done until a callback accepts a value, so an unknown name and a name whose
        // target is of another class give the same answer.
        int result = 11;
        for (const PublishedProxy& p : proxies) {
            if (p.proxy->getName() != name)
                continue;
            // A null target casts to null, so proxies without one drop out here with no test of
            // their own.
            if (auto* target = dynamic_cast<T*>(p.target))
                if (set(*target))
                    result = 0;
        }
        return result;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

KWColor deviceColor(double red, double green, double blue)
{
    // The host's components are taken as sRGB and always opaque. They are narrowed from double to
    // float without clamping.
    return KWColor(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f,
                   KWColorSpaceCache::sRGB());
}

/// Sets a pop-up by item index; false when the index is past the items.
bool setPopup(QVChannelEnum& channel, std::uint64_t index)
{
    // Checked on the full 64-bit index before it is narrowed, so a huge value cannot wrap round to
    // a valid item.
    if (index >= channel.getNumberOfStrings())
        return false;
    const auto item = static_cast<std::uint32_t>(index);
    // A pop-up with tags stores the tag of the item, not its position. With tags 10, 20 and 30,
    // index 1 stores 20; without tags it stores 1.
    channel.setValue(kCMTimeZero, channel.hasTags() ? channel.getTag(item) : static_cast<double>(item));
    return true;
}

/// The dictionaries of one published target, one per class it is of.
void describeTarget(const KWString& name, QVChannelBase* target, QVXValue& list)
{
    // The cases below are separate tests and not an else chain. A channel whose class derives from
    // another one listed here adds a dictionary for each, so the host can see the same name more
    // than once.
    const std::string published = name.toUTF8();
    const std::string reference = target->getRef(true).toString();
    // Fills the three keys that all dictionaries share. The channel reference is added by the
    // cases that offer one; the numeric cases leave it out.
    const auto entry = [&](const char* type, QVXValue value) {
        QVXValue dictionary = QVXValue::dictionary();
        dictionary.set("GQEffectParam_NameKey", QVXValue::string(published));
        dictionary.set("GQEffectParam_TypeKey", QVXValue::string(type));
        dictionary.set("GQEffectParam_ValueKey", std::move(value));
        return dictionary;
    };
    if (auto* channel = dynamic_cast<QVChannelBool*>(target)) {
        QVXValue d = entry("effect.param.bool", QVXValue::integer(channel->getValueAsInt(kCMTimeZero)));
        d.set("GQEffectParam_ChanRefKey", QVXValue::string(reference));
        list.append(std::move(d));
    }
    if (auto* channel = dynamic_cast<QVChannelEnum*>(target)) {
        QVXValue d = entry("effect.param.enum", QVXValue::integer(channel->getValueAsInt(kCMTimeZero)));
        // The list of tags and the reference are sent only for a pop-up with tags. Without them,
        // the host gets just the name, type and value.
        if (channel->hasTags()) {
            QVXValue tags = QVXValue::array();
            for (std::int32_t tag : channel->getTags())
                tags.append(QVXValue::integer(tag));
            d.set("GQEffectParam_ValuesArrayKey", std::move(tags));
            d.set("GQEffectParam_ChanRefKey", QVXValue::string(reference));
        }
        list.append(std::move(d));
    }
    if (auto* channel = dynamic_cast<QVChannelText*>(target)) {
        QVXValue d = entry("effect.param.string", QVXValue::string(channel->getString().toUTF8()));
        d.set("GQEffectParam_ChanRefKey", QVXValue::string(reference));
        list.append(std::move(d));
    }
    if (auto* channel = dynamic_cast<QVChannelColorNoAlpha*>(target)) {
        const KWColor color = channel->getColor(kCMTimeZero);
        QVXValue d = entry("effect.param.color",
                           QVXValue::color(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha()));
        d.set("GQEffectParam_ChanRefKey", QVXValue::string(reference));
        list.append(std::move(d));
    }
    if (auto* channel = dynamic_cast<QVChannelUint32*>(target))
        list.append(entry("effect.param.uint", QVXValue::unsignedInteger(static_cast<std::uint32_t>(
                                                   channel->getValueAsDouble(kCMTimeZero)))));
    if (auto* channel = dynamic_cast<QVChannelDouble*>(target))
        list.append(entry("effect.param.double", QVXValue::real(channel->getValueAsDouble(kCMTimeZero))));
    // A scale is listed as one number, its X part. applySetting writes the one number it receives
    // to both X and Y, so a scale set through it stays uniform.
    if (auto* channel = dynamic_cast<QVChannelScale*>(target))
        list.append(entry("effect.param.double", QVXValue::real(channel->getX().getValueAsDouble(kCMTimeZero))));
}

/// Applies value to target as each class it is of (cases in order); answers
/// whether one of them counts as set.
bool applySetting(QVChannelBase* target, const QVXValue& value)
{
    // Collects the outcome over all cases: once one of them has counted as set, a later one that
    // fails does not take it back.
    bool set = false;
    // When the target is an object's root channel, the value switches the whole object: zero
    // disables it, any other integer enables it. A root without a manipulator still counts as set.
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(target)) {
        if (QVObjectManipulator* object = root->getManipulator()) {
            if (value.asInteger() != 0)
                object->enable(true);
            else
                object->disable(true);
        }
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelBool*>(target)) {
        channel->setValue(kCMTimeZero, static_cast<double>(static_cast<int>(value.asInteger())));
        set = true;
    }
    // setPopup stands on the left of the "or" so that it always runs; the other way round, an
    // earlier success would skip it. An index past the items keeps the earlier answer.
    if (auto* channel = dynamic_cast<QVChannelEnum*>(target))
        set = setPopup(*channel, static_cast<std::uint32_t>(value.asUnsigned())) || set;
    // A value that is not a string leaves the text as it is, yet the channel counts as handled.
    if (auto* channel = dynamic_cast<QVChannelText*>(target)) {
        if (value.isString())
            channel->setString(KWString(value.asString()), true, true);
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelColorNoAlpha*>(target)) {
        // The alpha the host may send is not used, as this channel class has none; deviceColor
        // fills in 1.
        const QVXValue::Color& c = value.asColor();
        channel->setColor(kCMTimeZero, deviceColor(c.red, c.green, c.blue), false);
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelDouble*>(target)) {
        channel->setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelScale*>(target)) {
        channel->getX().setValue(kCMTimeZero, value.asDouble());
        channel->getY().setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelUint32*>(target)) {
        channel->setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelPercent*>(target)) {
        channel->setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    if (auto* channel = dynamic_cast<QVChannelAngle*>(target)) {
        channel->setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    // Only the turn about Z is written, so a single number acts as a rotation in the plane and the
    // X and Y angles keep their values.
    if (auto* channel = dynamic_cast<QVChannelRotation3D*>(target)) {
        channel->getZ().setValue(kCMTimeZero, value.asDouble());
        set = true;
    }
    // A rig widget's value makes the snapshot it now names the active one.
    auto* widget = dynamic_cast<QVRigWidget*>(target->getObjectManipulator());
    // Done last, because the current snapshot follows from the value written above. The test that
    // target is the widget's value channel keeps its other channels from switching snapshots.
    if (widget && widget->getValueChannel() == target)
        if (QVRigSnapshot* current = widget->getCurrentSnapshot())
            widget->setActiveSnapshot(current->getID(), true);
    return set;
}

/// Sets the double targets published as name to value: 0, or 11 when the
/// name is not published (or nothing of the class is).
int setPublishedDouble(void* doc, const KWString& name, double value)
{
    return setPublishedByName<QVChannelDouble>(doc, name, [&](QVChannelDouble& channel) {
        channel.setValue(kCMTimeZero, value);
        return true;
    });
}

} // namespace

// Gives out the proxy and not its target, and only for the first proxy of that name. The pointer
// stays the document's; out is left alone when the name is not found.
int __QVXGetPublishedChannel(void* docRef, const KWString& name, QVChannel** out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc) || !out)
        return QVX_INVALID_ARGUMENT;
    try {
        std::vector<PublishedProxy> proxies;
        if (!publishedProxies(doc, proxies))
            return QVX_NOT_DONE;
        for (const PublishedProxy& p : proxies)
            if (p.proxy->getName() == name) {
                *out = dynamic_cast<QVChannel*>(p.proxy);
                return QVX_SUCCESS;
            }
        return QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXSetPublishedTextString(void* doc, const KWString& name, const KWString& text)
{
    return setPublishedByName<QVChannelText>(doc, name, [&](QVChannelText& channel) {
        channel.setString(text, true, true);
        return true;
    });
}

int QVXSetPublishedRGBColor(void* doc, const KWString& name, double red, double green, double blue)
{
    return setPublishedByName<QVChannelColorNoAlpha>(doc, name, [&](QVChannelColorNoAlpha& channel) {
        channel.setColor(kCMTimeZero, deviceColor(red, green, blue), false);
        return true;
    });
}

int QVXSetPublishedPopup(void* doc, const KWString& name, std::uint32_t index)
{
    // The callback passes on setPopup's answer, so an index past the items is reported as not done
    // and changes nothing.
    return setPublishedByName<QVChannelEnum>(doc, name,
                                             [&](QVChannelEnum& channel) { return setPopup(channel, index); });
}

int QVXSetPublishedPosition(void* doc, const KWString& name, double x, double y)
{
    // Only X and Y are written; a published position keeps its depth.
    return setPublishedByName<QVChannelPosition3D>(doc, name, [&](QVChannelPosition3D& channel) {
        channel.getX().setValue(kCMTimeZero, x);
        channel.getY().setValue(kCMTimeZero, y);
        return true;
    });
}

int QVXSetPublishedCheckBox(void* doc, const KWString& name, bool on)
{
    return setPublishedByName<QVChannelBool>(doc, name, [&](QVChannelBool& channel) {
        channel.setValue(kCMTimeZero, on ? 1.0 : 0.0);
        return true;
    });
}

int QVXDisableElementWithPublishedParam(void* docRef, const KWString& name, bool disable)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        std::vector<PublishedProxy> proxies;
        if (!publishedProxies(doc, proxies))
            return QVX_NOT_DONE;
        for (const PublishedProxy& p : proxies) {
            if (p.proxy->getName() != name)
                continue;
            // Climbs from the published channel to the root of the object that owns it, so a
            // parameter's name is enough to switch the whole object on or off.
            QVChannelObjectRootBase* root = p.target ? p.target->getChannelRoot() : nullptr;
            auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(root);
            if (QVObjectManipulator* object = objectRoot ? objectRoot->getManipulator() : nullptr) {
                if (disable)
                    object->disable(true);
                else
                    object->enable(true);
            }
            // The first proxy with the name decides. Success is answered even when it leads to no
            // object, so the result only says that the name is published.
            return QVX_SUCCESS;
        }
        return QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The caller owns the returned list. Null means no scene or an exception, while a template that
// publishes nothing gives an empty list.
std::unique_ptr<QVXValue> QVXGetPublishedSettings(void* docRef)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return nullptr;
    try {
        auto list = std::make_unique<QVXValue>(QVXValue::array());
        std::vector<PublishedProxy> proxies;
        // The answer is ignored on purpose of the result: without a published list, proxies stays
        // empty and so does the list handed back.
        publishedProxies(doc, proxies);
        // Proxies without a target are left out, since describeTarget dereferences the target
        // without a test.
        for (const PublishedProxy& p : proxies)
            if (p.target && p.target != p.proxy)
                describeTarget(p.proxy->getName(), p.target, *list);
        return list;
    } catch (...) {
        return nullptr;
    }
}

int QVXSetPublishedSettings(void* docRef, const QVXValue& settings)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVDocument& document = *doc->document;
        // Notifications still waiting are delivered before the proxies are gathered, so their
        // handlers cannot change the document while this call holds pointers into it.
        processNotifications(document);
        std::vector<PublishedProxy> proxies;
        if (!publishedProxies(doc, proxies))
            return QVX_NOT_DONE;
        // Settings that match no published name are passed over without an error. The call
        // succeeds when at least one value was applied and is not done when none was.
        int result = 11;
        for (const PublishedProxy& p : proxies) {
            if (!p.target || p.target == p.proxy)
                continue;
            const std::string name = p.proxy->getName().toUTF8();
            // A published name is one key, dots and all.
            for (const QVXValue::Entry& entry : settings.entries())
                if (entry.key == name && applySetting(p.target, entry.value))
                    result = 0;
        }
        // Posted once after all values are in, not per value, so the handlers run on the finished
        // state. The scene is then marked dirty, even when no setting matched.
        document.postNotification(12);
        processNotifications(document);
        document.getScene()->dirty();
        return result;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXSetRigValue(void* docRef, double value)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        // One value goes to all rig widgets of the scene, whatever their names. A scene without
        // widgets still answers success.
        for (auto it = scene.begin(); it != scene.end(); ++it)
            if (auto* widget = dynamic_cast<QVRigWidget*>(*it))
                if (QVChannel* channel = widget->getValueChannel())
                    channel->setValue(kCMTimeZero, value);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXEquirectProjectFilterSetFrontFacing(void* doc, QVXFxFilter*, signed char facing)
{
    return setPublishedByName<QVChannelBool>(doc, KWString("PellixEffectUsesCameraFacing"),
                                             [&](QVChannelBool& channel) {
                                                 // Any non-zero facing counts as on, so -1 is stored
                                                 // as 1.0 and not as a negative value.
                                                 channel.setValue(kCMTimeZero, facing != 0 ? 1.0 : 0.0);
                                                 return true;
                                             });
}

int QVXEquirectProjectFilterSetQuaternion(void* doc, QVXFxFilter*, double x, double y, double z, double w)
{
    const auto* handle = static_cast<QVXDocumentRef*>(doc);
    if (!qvx::hasScene(handle))
        return QVX_INVALID_ARGUMENT;
    // No lock is taken here, as each of the four calls takes it for itself. The scene is tested
    // beforehand so that a bad handle is an invalid argument rather than not done.
    setPublishedDouble(doc, KWString("PellixEffectQuaternionX"), x);
    setPublishedDouble(doc, KWString("PellixEffectQuaternionY"), y);
    setPublishedDouble(doc, KWString("PellixEffectQuaternionZ"), z);
    return setPublishedDouble(doc, KWString("PellixEffectQuaternionW"), w) == QVX_SUCCESS ? QVX_SUCCESS : QVX_NOT_DONE;
}

int QVXSetPellixRollRadians(void* doc, double radians)
{
    // The published angle is in whole turns, so radians are divided by two pi: a quarter turn of
    // about 1.5708 becomes 0.25. Values beyond one turn are not wrapped.
    return setPublishedDouble(doc, KWString("PellixDeviceRollAngle"), radians / 6.283185307179586);
}

int QVXSetStickerPathWithPublishedParam(void* docRef, const KWString& name, const KWString& path)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    // An empty path is refused before anything is locked or looked up, so the sticker already in
    // place stays.
    if (path.empty())
        return QVX_NOT_DONE;
    qvx::EngineLock lock;
    try {
        std::vector<PublishedProxy> proxies;
        if (!publishedProxies(doc, proxies))
            return QVX_NOT_DONE;
        for (const PublishedProxy& p : proxies) {
            if (p.proxy->getName() != name)
                continue;
            // The sticker is found through a published percent channel: its root leads to the
            // object that owns it, which must be an image element. A target of another class gives
            // a null root.
            auto* root = dynamic_cast<QVChannelObjectRoot*>(
                p.target && dynamic_cast<QVChannelPercent*>(p.target) ? p.target->getChannelRoot() : nullptr);
            auto* element = root ? dynamic_cast<QVImageElement*>(root->getManipulator()) : nullptr;
            // The first proxy with the name settles the call. If it does not lead to an image
            // element, nothing is changed and the answer is success.
            if (!element)
                return QVX_SUCCESS;
            // A local copy, so that the character pointer passed to the next call stays valid
            // until that call returns.
            std::string file = path.toUTF8();
            const int result = QVXSetImageElementFootage(doc, element->getInstanceID(), file.data(), 1, true);
            // The loop marker is touched only after the footage was replaced; a failure is handed
            // back unchanged and the marker stays where it was.
            if (result != 0)
                return result;
            // The template's loop end follows the sticker's length.
            QVScene& scene = *doc->document->getScene();
            if (QVTimeMarkerSet* markers = scene.getRootChannel()->getTimeMarkers())
                for (auto it = markers->begin(); it != markers->end(); ++it)
                    if (it->type == kQVMarkerLoopEnd) {
                        // The marker is copied, erased and inserted again, and not edited in
                        // place, because the set is ordered by time and a changed start may belong
                        // elsewhere. Only the start changes: in a scene lasting 5 s it becomes 5
                        // s.
                        QVTimeMarker moved = *it;
                        moved.range.start = scene.getTimeRange().duration;
                        markers->erase(it);
                        markers->insert(moved);
                        // The loop must end here, since erase has invalidated the iterator. Only
                        // the first loop-end marker is moved.
                        break;
                    }
            return QVX_SUCCESS;
        }
        return QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}
