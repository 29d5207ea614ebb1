#include <Talvex/CompositorObject/QVSceneDocumentBridge.h>

#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTime.h>

// The document side answers nothing until the document joins the engine: a
// scene without a document posts and records nothing.

namespace qvSceneDocument {

void postNotification(QVDocument*, std::uint32_t) {}
void startCapture(QVDocument*, const KWString&) {}
void endCapture(QVDocument*) {}
void willModifyChannel(QVDocument*, const QVChannelBase*, std::uint32_t) {}
void clearLastModifiedChannels(QVDocument*) {}
void addKeyframesToLastModified(QVDocument*, QVScene&) {}
void addSceneSettingsUndo(QVDocument*, QVScene&) {}
void getExportSettings(const QVScene&, QVExportSettings&) {}
void setExportSettings(QVScene&, const QVExportSettings&) {}
void copyExportSettings(QVExportSettings&, const QVExportSettings*) {}
void publishChannel(QVScene&, const QVChannelBase*, bool) {}
bool isChannelPublished(const QVScene&, const QVChannelBase*) { return false; }

} // namespace qvSceneDocument

namespace qvSceneReference {

std::uint32_t targetOf(const QVChanObjectManipRef* reference)
{
    return reference ? reference->getValueAsUint(kCMTimeZero) : 0;
}

bool mayReference(const QVChanObjectManipRef*, const QVObjectManipulator*) { return true; }

void clear(QVChanObjectManipRef* reference)
{
    if (reference)
        reference->setValue(kCMTimeZero, 0.0);
}

} // namespace qvSceneReference
