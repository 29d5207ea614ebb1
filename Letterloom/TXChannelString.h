#pragma once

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
    /// The stored string. (A link behaviour that ties the channel to the same
    /// channel of another editable layer will answer that one's string once
    /// links carry their source.)
    KWString getString() const { return QVChannelText::getString(); }
};

/// The string channel's factory, made and registered on first use.
TX_EXPORT QVChannelFactory* getTXChannelString_Factory();
