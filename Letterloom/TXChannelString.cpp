/*
 * Stores a text layer's string and works out the effective one when links tie it to other layers.
 * Writing either goes to the stored text or is handed to the owning layer. Reading through
 * getStringPtr repeats getLinkedSource from channel to channel until no source is left, then takes
 * the stored string of the last one reached.
 */
#include <Letterloom/TXChannelString.h>

#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelFactory.h>

#include <algorithm>
#include <vector>

// The factory's identity; the flags word 1 marks the kind hidden.
const KWUUID TXChannelString::kFactoryID{0x8E1E9511u, 0x1E3E4363u, 0xA6CB8180u, 0x67CBDA45u};
const KWUUID TXChannelString::kFactoryParentID{0x82CF97A6u, 0x410949F4u, 0xBAE16835u, 0x480A7E9Eu};

QVChannelFactory* getTXChannelString_Factory()
{
    // The template keeps the singleton, so each caller gets the same factory.
    return QVChannelFactoryFor<TXChannelString>::getInstance();
}

// The empty KWString is the initial text; it stands before the channel's name in the base
// constructor, and both are strings, so swapping them would still compile.
TXChannelString::TXChannelString(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelText(getTXChannelString_Factory(), KWString(), name, parent, id, flags)
{
}

TXChannelString::TXChannelString(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelText(factory, name, id)
{
}

TXChannelString::TXChannelString(const TXChannelString& other, QVChannelFolder* parent) : QVChannelText(other, parent)
{
}

TXChannelString::~TXChannelString() = default;

QVChannelBase* TXChannelString::clone() const
{
    return new TXChannelString(*this, nullptr);
}

bool TXChannelString::readSignificantWhiteSpace()
{
    return true;
}

void TXChannelString::setString(const KWString& text, bool userEdit, bool throughOwner)
{
    // The two routes exclude each other: through the owner, this method does not store the text
    // itself, and userEdit is not passed along.
    if (!throughOwner) {
        QVChannelText::setString(KWString(text), userEdit, false);
        return;
    }
    if (auto* owner = dynamic_cast<TXTextInput*>(getObjectManipulator()))
        owner->setText(kCMTimeZero, text);
}

const TXChannelString* TXChannelString::getLinkedSource() const
{
    // A string channel carries no curve nodes: the behaviours on it are
    // those of its layer that name it as their channel.
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(this, behaviors, true);
    // The layer's own behaviours are added if they act on this channel and are not yet listed, so
    // none is examined twice. They go to the end, which gives those already found precedence.
    if (const auto* layer = dynamic_cast<const TXTextInput*>(getObjectManipulator()))
        for (QVBehavior* behavior : layer->getBehaviors()) {
            const auto* single = dynamic_cast<const QVSingleChannelBehavior*>(behavior);
            if (single && single->getChanBase() == this &&
                std::find(behaviors.begin(), behaviors.end(), behavior) == behaviors.end())
                behaviors.push_back(behavior);
        }
    for (QVBehavior* behavior : behaviors) {
        auto* link = dynamic_cast<QVLinkBehavior*>(behavior);
        // A link that is switched off is passed over, and the search goes on with the next
        // behaviour; the same holds for the checks below.
        if (!link || !link->isEnabledAndUseBehaviors())
            continue;
        const auto* driven = dynamic_cast<const TXChannelString*>(link->getChanBase());
        const auto* source = dynamic_cast<const TXChannelString*>(link->getSourceChannel());
        if (!driven || !source)
            continue;
        // Both ends need an editable text layer as owner, since its root channel is the base for
        // the path comparison that follows.
        const auto* drivenLayer = dynamic_cast<const TXTextInput*>(driven->getObjectManipulator());
        const auto* sourceLayer = dynamic_cast<const TXTextInput*>(source->getObjectManipulator());
        if (!drivenLayer || !sourceLayer)
            continue;
        // Paths are taken relative to each layer's root, so equal ones mean the same channel in
        // both layers, though the objects differ.
        if (QVChannelRef(driven, drivenLayer->getRootChannel()) == QVChannelRef(source, sourceLayer->getRootChannel()))
            return source;
    }
    return nullptr;
}

std::shared_ptr<const KWString> TXChannelString::getStringPtr() const
{
    // Starting the list with this channel lets a loop back to it be noticed. If A takes from B and
    // B from A, the walk goes to B, finds A already passed and stops, so A reads B's stored
    // string.
    std::vector<const TXChannelString*> passed{this};
    const TXChannelString* channel = this;
    while (const TXChannelString* source = channel->getLinkedSource()) {
        if (std::find(passed.begin(), passed.end(), source) != passed.end())
            break;
        passed.push_back(source);
        channel = source;
    }
    // The qualified call reads the stored text of the channel reached, and the result is a new
    // string that later edits do not alter.
    return std::make_shared<const KWString>(channel->QVChannelText::getString());
}
