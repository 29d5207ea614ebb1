#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const KWUUID kArWidgetClass{0x65CB4DC9u, 0xD4504FA2u, 0x81921F5Fu, 0x751FBA06u};

// Ratios match a name within this much.
constexpr double kArNameTolerance = 0.01;

struct ArNamedRatio {
    double ratio;
    const char* key;
};

const ArNamedRatio* arNamedRatios(std::size_t& count)
{
    // Made once, on first use (static initialisation is thread-safe).
    static const ArNamedRatio table[] = {
        {1.3333333333333333, "Rig Aspect Ratio 4:3"},
        {1.5, "Rig Aspect Ratio 3:2"},
        {1.7777777777777777, "Rig Aspect Ratio 16:9"},
        {1.8209876543209882, "Rig Aspect Ratio 1.8:1"},
    };
    count = sizeof(table) / sizeof(table[0]);
    return table;
}

// The custom format holds one "%.2f" (or "%g") for the ratio; the text is
// never handed to printf.
std::string arFillRatioFormat(const std::string& format, double ratio)
{
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.2f", ratio);
    char shortest[64];
    std::snprintf(shortest, sizeof shortest, "%g", ratio);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 4, "%.2f") == 0) {
            out += fixed;
            i += 3;
        } else if (format.compare(i, 2, "%g") == 0) {
            out += shortest;
            i += 1;
        } else if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 1;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

QVRigWidgetAspectRatio::QVRigWidgetAspectRatio(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRigWidget(factory, name, objectID)
{
    setKind(kAspectRatio);
}

QVRigWidgetAspectRatio::QVRigWidgetAspectRatio(const QVRigWidgetAspectRatio& source, std::uint32_t copyFlags)
    : QVRigWidget(source, copyFlags)
{
}

QVRigWidgetAspectRatio::~QVRigWidgetAspectRatio() = default;

QVRigWidgetAspectRatio* QVRigWidgetAspectRatio::create(const KWString& name, std::uint32_t objectID)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kArWidgetClass, name, objectID);
    auto* widget = dynamic_cast<QVRigWidgetAspectRatio*>(node);
    if (!widget)
        delete node;
    return widget;
}

KWString QVRigWidgetAspectRatio::GetNameForAspectRatio(double ratio)
{
    std::size_t count = 0;
    const ArNamedRatio* table = arNamedRatios(count);
    for (std::size_t i = 0; i < count; ++i)
        if (std::fabs(table[i].ratio - ratio) < kArNameTolerance)
            return QVLocalizedString(table[i].key);
    return KWString(arFillRatioFormat(QVLocalizedString("Rig Aspect Ratio Custom Format").toUTF8(), ratio));
}

void QVRigWidgetAspectRatio::makeSnapshotChannels()
{
    // Snapshot 1 is active from the start (it names no snapshot until the
    // first ratio is stored, which takes ID 1).
    const bool madeNow = !getActiveSnapshotChannel();
    QVRigWidget::makeSnapshotChannels();
    if (madeNow && getActiveSnapshotChannel())
        getActiveSnapshotChannel()->setValue(kCMTimeZero, 1.0);
    if (!getValueChannel())
        createValueChannelForType(kAspectRatio);
}

bool QVRigWidgetAspectRatio::setTargetDisplayAspectRatio(double ratio, bool keepEdits)
{
    makeSnapshotChannels();
    if (QVChannel* value = getValueChannel())
        value->setValue(kCMTimeZero, ratio);
    const QVRigSnapshot* snapshot = getCurrentSnapshot();
    setActiveSnapshot(snapshot ? snapshot->getID() : 0u, keepEdits);
    return true;
}

namespace {

// The widget's own channels in its object folder.
std::vector<QVChannelBase*> arOwnChannels(QVRigWidgetAspectRatio& widget)
{
    std::vector<QVChannelBase*> channels;
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(widget.getValueChannel()),
                                   static_cast<QVChannelBase*>(widget.getActiveSnapshotChannel()),
                                   static_cast<QVChannelBase*>(widget.getSnapshotsFolder())})
        if (channel)
            channels.push_back(channel);
    return channels;
}

} // namespace

bool QVRigWidgetAspectRatio::parseBegin(KWSerializerReadStream& stream)
{
    // The folder reader reads only into channels that exist, and a file
    // saved after the ratio was set holds these without a snapshot element
    // that would make them. They are made now, carrying the name-unset mark
    // that reading a channel clears, so parseEnd can tell whether the file
    // held them.
    if (arOwnChannels(*this).empty()) {
        makeSnapshotChannels();
        for (QVChannelBase* channel : arOwnChannels(*this))
            channel->setNameUnset(true);
    }
    return QVRigWidget::parseBegin(stream);
}

bool QVRigWidgetAspectRatio::parseEnd(KWSerializerReadStream& stream)
{
    const std::vector<QVChannelBase*> own = arOwnChannels(*this);
    const bool noneRead = !own.empty() && std::all_of(own.begin(), own.end(), [](const QVChannelBase* channel) {
        return channel->isNameUnset();
    });
    if (noneRead) {
        // A project that never used the widget: it stays without them, and
        // its body as it was.
        dropSnapshotChannels();
    } else {
        for (QVChannelBase* channel : own)
            channel->setNameUnset(false);
    }
    for (const auto& snapshot : getSnapshots())
        snapshot->getRootFolder().setName(GetNameForAspectRatio(snapshot->getPosition()), false);
    return QVRigWidget::parseEnd(stream);
}

void QVRigWidgetAspectRatio::didFinishLoadingIntoPlexaEffect()
{
    copyTargetChansToActiveSnapshot();
    QVRigWidget::didFinishLoadingIntoPlexaEffect();
}
