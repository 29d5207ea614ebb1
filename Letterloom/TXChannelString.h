#pragma once

#include <memory>

#include <Letterloom/LetterloomExport.h>

#include <paramlink/QVChannelText.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelFactory;

/// The string channel of a text layer ("Text Layout String"): a text channel
/// of the channel library that adds no data; its value is the stored string.
/// White space is significant when a project file is read.
///
/// Its factory (`TXChannelString_Factory`) is made and registered on first
/// use under kFactoryID; project files name string channels by it.
class TX_EXPORT TXChannelString : public QVChannelText {
public:
    /// 8E1E9511-1E3E-4363-A6CB-818067CBDA45 and its parent kind.
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// Empty string, made with the factory singleton (what a text layer uses).
    TXChannelString(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// Empty string, no parent folder, flags 0 (the factory's create operations).
    TXChannelString(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy placed into parent.
    TXChannelString(const TXChannelString& other, QVChannelFolder* parent);
    ~TXChannelString() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    /// True: leading, trailing and only white space belong to the text.
    bool readSignificantWhiteSpace() override;

    /// Stores text (userEdit reports a user edit). With throughOwner the
    /// editable text layer that owns the channel replaces its whole text
    /// with it at time zero instead (nothing when no editable layer owns
    /// the channel).
    void setString(const KWString& text, bool userEdit = false, bool throughOwner = false);
    /// The stored string. A link that ties the channel to the same channel
    /// of another editable layer keeps it equal to that one's (the layer
    /// takes the source's string when the link changes or its source does),
    /// so readers on any thread read this channel alone.
    KWString getString() const { return QVChannelText::getString(); }
    /// The effective string, read through the links: while an enabled link
    /// behaviour on the channel takes its string from the same channel (by
    /// path from the layer's root) of another editable text layer, the
    /// source's effective string; else the stored one. A chain of links is
    /// followed; a link back to a channel already passed ends the walk there.
    /// Main thread (it walks the layers' behaviours).
    std::shared_ptr<const KWString> getStringPtr() const;
    /// The source the first qualifying link gives, or null.
    const TXChannelString* getLinkedSource() const;
};

/// The string channel's factory, made and registered on first use.
TX_EXPORT QVChannelFactory* getTXChannelString_Factory();
