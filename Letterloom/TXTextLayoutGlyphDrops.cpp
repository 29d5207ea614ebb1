// Channels dropped on text while its glyphs are edited one by one: the
// dropped channel's name says which channel of each selected glyph's style
// it lands on, and that channel takes its value or its keys. Whether glyphs
// are edited one by one is the project window's canvas's to say.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVCanvasControls.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolderPaths.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <algorithm>
#include <string>
#include <typeinfo>

namespace {

/// Channels of one kind: the same factory and the same class.
bool txgdSameKind(const QVChannelBase* a, const QVChannelBase* b)
{
    return a && b && a->getFactory() == b->getFactory() && typeid(*a) == typeid(*b);
}

/// The channel of `within` that the dropped channel lands on: `within`
/// itself when it is of the dropped channel's kind (the name path chose
/// it), else its first descendant of that kind and ID.
QVChannelBase* txgdMatch(QVChannelBase* within, const QVChannelBase* dropped)
{
    if (!within || !dropped)
        return nullptr;
    if (txgdSameKind(within, dropped))
        return within;
    auto* folder = dynamic_cast<QVChannelFolder*>(within);
    if (!folder)
        return nullptr;
    return folder->findMatchingDescendant([dropped](const QVChannelBase* candidate) {
        return candidate->getID() == dropped->getID() && txgdSameKind(candidate, dropped);
    });
}

/// Copies the keys of `source` into `target` from the target's local time
/// `start`; folders of one kind pair their children in order.
void txgdCopyKeyframes(QVChannelBase* target, const QVChannelBase* source, const CMTime& start)
{
    if (auto* value = dynamic_cast<QVChannel*>(target)) {
        if (const auto* from = dynamic_cast<const QVChannel*>(source))
            value->copyKeyframesFromChannel(start, from);
        return;
    }
    auto* to = dynamic_cast<QVChannelFolder*>(target);
    const auto* from = dynamic_cast<const QVChannelFolder*>(source);
    if (!to || !from)
        return;
    const std::size_t n = std::min(to->getNumberOfChildren(), from->getNumberOfChildren());
    for (std::size_t i = 0; i < n; ++i) {
        QVChannelBase* child = to->getChild(i);
        const QVChannelBase* sourceChild = from->getChild(i);
        if (child && sourceChild && typeid(*child) == typeid(*sourceChild))
            txgdCopyKeyframes(child, sourceChild, start);
    }
}

/// Takes out the first `what` of text and the character after it.
void txgdRemoveWithNext(std::u16string& text, const std::u16string& what)
{
    const std::size_t at = text.find(what);
    if (at != std::u16string::npos)
        text.erase(at, std::min(text.size() - at, what.size() + 1));
}

/// The class of the glyph onscreen control and of the text tool.
constexpr KWUUID kTxgdGlyphControlID{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
constexpr KWUUID kTxgdTextToolID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};

} // namespace

bool TXTextLayout::isGlyphOSCOn() const
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const QVCanvasControls canvas = QVCanvasControls::of(document ? document->getObjCDocument() : nullptr);
    if (!canvas.hasWindow)
        return _glyphOSCOn;
    if (!canvas.hasCanvas || canvas.oscClass != kTxgdGlyphControlID)
        return false;
    return !canvas.hasTool || canvas.toolClass != kTxgdTextToolID;
}

KWString TXGlyphDropChannelPath(const KWString& name)
{
    std::u16string text = name.utf16();
    const std::size_t firstDot = text.find(u'.');
    const std::u16string head = text.substr(0, firstDot);
    const std::u16string styleName = QVLocalizedString("Text Style Name").utf16();
    if (!styleName.empty() && head.find(styleName) != std::u16string::npos) {
        // A style's own channel: the part after the style's name.
        if (firstDot == std::u16string::npos)
            return KWString();
        const std::size_t secondDot = text.find(u'.', firstDot + 1);
        return KWString(text.substr(firstDot + 1, secondDot == std::u16string::npos ? std::u16string::npos
                                                                                   : secondDot - firstDot - 1));
    }
    txgdRemoveWithNext(text, u"Transform");
    const std::u16string position = u"Position";
    if (const std::size_t at = text.find(position); at != std::u16string::npos)
        text.replace(at, position.size(), u"Offset");
    return KWString(text.substr(0, text.find(u'.')));
}

bool TXTextLayout::dropChannelOnGlyphStyles(QVChannelBase* channel, std::uint32_t flags, const CMTime& time,
                                            bool* handled)
{
    if (handled)
        *handled = false;
    if (!channel)
        return false;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    getGlyphSelectedStyles(styles);
    styles.erase(std::remove(styles.begin(), styles.end(), nullptr), styles.end());
    if (styles.empty())
        return false;

    QVScene* scene = getScene();
    if (!scene && theApp && theApp->getCurrentDoc())
        scene = theApp->getCurrentDoc()->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const KWString path = TXGlyphDropChannelPath(channel->getName());

    std::vector<const TXTextStyle*> done;
    for (const std::shared_ptr<TXTextStyle>& style : styles) {
        // A style selected through several glyphs takes the drop once.
        if (std::find(done.begin(), done.end(), style.get()) != done.end())
            continue;
        QVChannelObjectRootBase* root = style->getRootChannel();
        if (!root)
            return true;
        KWString compoundPath = root->getName();
        compoundPath.append(".").append(path);
        QVChannelBase* compound = findMatchingCompoundChannel(*root, compoundPath);
        QVChannelBase* target = compound ? txgdMatch(compound, channel) : txgdMatch(root, channel);
        if (!target)
            return true;
        auto* targetValue = dynamic_cast<QVChannel*>(target);
        if (auto* droppedValue = dynamic_cast<QVChannel*>(channel);
            droppedValue && targetValue && !channel->getParent())
            droppedValue->setInfo(targetValue->getInfo());
        // The style's channels lie in the layer's tree: its root keeps the
        // undo state.
        getRootChannel()->addToUndo(target, KWString());
        if (flags & kQVDropKeyframes) {
            const CMTime now = scene ? scene->getCurrentTime() : time;
            txgdCopyKeyframes(target, channel, target->globalToLocalTime(now));
        } else if (target != channel) {
            target->willBeModified(1);
            target->assign(channel);
        }
        dirty();
        if (document)
            document->postNotification(8);
        done.push_back(style.get());
    }
    if (handled)
        *handled = true;
    return true;
}
