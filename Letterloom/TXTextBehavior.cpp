/*
 * Limits text behaviours to text layers and builds their preview layer; construction, copying and
 * assignment are passed on to the channel behaviour base.
 */
#include <Letterloom/TXTextBehavior.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>

TXTextBehavior::TXTextBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

TXTextBehavior::TXTextBehavior(const TXTextBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

TXTextBehavior::~TXTextBehavior() = default;

TXTextBehavior& TXTextBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    return *this;
}

bool TXTextBehavior::canAddToSceneNode(QVSceneNode* node)
{
    return node && dynamic_cast<TXTextLayout*>(node) != nullptr;
}

QVSceneNode* TXTextBehavior::getPreviewSceneNode()
{
    const std::uint32_t id = QVChannelBase::nextID();
    TXTextInput* layer = TXTextInput::create(KWString(), id);
    if (!layer)
        return nullptr;
    // The text goes in before didFinishInitializing and the size is set after it, on the style
    // that inserted text would take. If there is no such style, the layer is still returned, with
    // its size left alone.
    layer->setText(kCMTimeZero, QVLocalizedString("Text Behavior Preview Text"));
    layer->didFinishInitializing(true);
    if (const std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion())
        style->getSizeChannel().setValue(kCMTimeZero, 16.0, false);
    return layer;
}
