#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelBase.h>

#include <kernwell/KWSpinLock.h>

#include <cstdint>
#include <memory>

class KWUUID;
class QVChannelFactory;

/// A channel holding a string (not animated): a label, an identifier, the
/// text of a plug-in's string parameter.
///
/// File form: the string is the value (text) of the channel's "parameter"
/// element, white space kept (readSignificantWhiteSpace answers true). A
/// string made only of white space is also written as the element's "value"
/// attribute, because readers of a folder drop element text that is all
/// white space before the channel sees it; the attribute wins when present.
/// A non-empty default string is written as the "default" attribute.
///
/// Threads: the main thread sets the string; any thread may read it (the
/// string is published atomically).
class PL_EXPORT QVChannelText : public QVChannelBase {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// Empty string.
    QVChannelText(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// `text` becomes the default and the current string.
    QVChannelText(const KWString& text, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags);
    QVChannelText(QVFactory* factory, const KWString& text, const KWString& name, QVChannelFolder* parent,
                  std::uint32_t id, std::uint64_t flags);
    /// Empty string, no parent folder, flags 0 (the factory's create
    /// operations).
    QVChannelText(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelText(const QVChannelText& other, QVChannelFolder* parent);
    ~QVChannelText() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    /// The current string.
    KWString getString() const;
    /// Sets the string. `userEdit` reports the edit as a user edit (kind 1,
    /// else kind 0) before it happens. A locked channel is left alone unless
    /// `evenIfLocked`.
    void setString(const KWString& text, bool userEdit = false, bool evenIfLocked = false);
    const KWString& getDefaultString() const { return _defaultText; }
    void setDefaultString(const KWString& text) { _defaultText = text; }
    /// The current string becomes the default.
    void setDefaultToCurrentValue();

    /// The string back to the default.
    void reset() override;
    bool isModified(bool includeState = false) const override;
    /// Takes the string (and the flag word) of another text channel.
    bool assign(const QVChannelBase* other) override;
    /// Also the strings.
    bool compare(const QVChannelBase* other) const override;
    const char* getObjCWrapperName() const override;

    /// Writes the string.
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& t) override;
    /// Writes the string as the element's value.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// True: leading, trailing and only white space are part of the string.
    bool readSignificantWhiteSpace() override;

protected:
    void readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element) override;
    void writeAttributes(KWSerializerWriteStream& stream) override;

private:
    void store(const KWString& text);

    std::shared_ptr<const KWString> loadText() const;

    // The string is replaced whole; the lock guards only the copy or swap of
    // the pointer, so readers never wait on more than that.
    mutable KWSpinLock _textLock;
    std::shared_ptr<const KWString> _text;
    KWString _defaultText;
};

/// The factory of QVChannelText (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelText_FactoryBase();
