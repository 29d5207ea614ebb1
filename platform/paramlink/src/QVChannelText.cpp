/*
 * Holds a string parameter with a default, and reads and writes both in the serialised document.
 * The current text is an immutable string behind a shared pointer, so readers take a snapshot
 * under a short lock and writers swap in a new string. Edits, resets, assignment and loading all
 * end in store, but setString alone checks the channel lock and announces the change first. When
 * reading, a value attribute takes precedence over the element's text.
 */
#include <paramlink/QVChannelText.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <mutex>

const KWUUID QVChannelText::kFactoryID = QVFactoryIDs::kChannelText;
const KWUUID QVChannelText::kFactoryParentID = QVFactoryIDs::kChannel;

QVChannelFactory* getQVChannelText_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelText>::getInstance();
}

namespace {

// White space that a folder's reader drops from element text: a string made
// only of it would be lost without the attribute copy.
bool isXMLSpaceOnly(const KWString& text)
{
    // Empty text needs no attribute copy, as a missing body already reads back as empty. Without
    // this test the loop would pass over nothing and report true.
    if (text.empty())
        return false;
    for (char16_t c : text.utf16())
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

} // namespace

QVChannelText::QVChannelText(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelText(getQVChannelText_FactoryBase(), KWString(), name, parent, id, flags)
{
}

QVChannelText::QVChannelText(const KWString& text, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags)
    : QVChannelText(getQVChannelText_FactoryBase(), text, name, parent, id, flags)
{
}

// Other creating constructors end here. The pointer is set from the start and is replaced just by
// other non-null ones, so getString can dereference it without a check.
QVChannelText::QVChannelText(QVFactory* factory, const KWString& text, const KWString& name, QVChannelFolder* parent,
                             std::uint32_t id, std::uint64_t flags)
    : QVChannelBase(factory, name, parent, id, flags),
      _text(std::make_shared<const KWString>(text)),
      _defaultText(text)
{
}

QVChannelText::QVChannelText(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelText(factory, KWString(), name, nullptr, id, 0)
{
}

QVChannelText::QVChannelText(const QVChannelText& other, QVChannelFolder* parent)
    : QVChannelBase(other, parent),
      _text(other.loadText()),
      _defaultText(other._defaultText)
{
}

QVChannelText::~QVChannelText() = default;

QVChannelBase* QVChannelText::clone() const
{
    return new QVChannelText(*this, nullptr);
}

// Returning the pointer by value keeps the string alive for the caller even if another thread
// replaces it straight after the lock is released.
std::shared_ptr<const KWString> QVChannelText::loadText() const
{
    std::lock_guard<KWSpinLock> guard(_textLock);
    return _text;
}

KWString QVChannelText::getString() const
{
    return *loadText();
}

void QVChannelText::store(const KWString& text)
{
    // The new string is allocated before the lock is taken, so the spin lock covers no more than a
    // pointer swap.
    auto next = std::make_shared<const KWString>(text);
    {
        std::lock_guard<KWSpinLock> guard(_textLock);
        _text.swap(next);
    }
    // The previous string is freed outside the lock.
}

// A locked channel ignores the call silently unless evenIfLocked is set. The notice goes out
// before the store, while the old text can still be read.
void QVChannelText::setString(const KWString& text, bool userEdit, bool evenIfLocked)
{
    if (!evenIfLocked && isLocked())
        return;
    willBeModified(userEdit ? 1 : 0);
    store(text);
}

void QVChannelText::setDefaultToCurrentValue()
{
    _defaultText = getString();
}

void QVChannelText::reset()
{
    // A callback that returns true has taken over the reset, and the default is then not applied.
    if (runResetCallback())
        return;
    store(_defaultText);
}

bool QVChannelText::isModified(bool includeState) const
{
    return getString() != _defaultText || QVChannelBase::isModified(includeState);
}

bool QVChannelText::assign(const QVChannelBase* other)
{
    const auto* text = dynamic_cast<const QVChannelText*>(other);
    // The type is tested before the base assign runs, so a null or non-text source changes nothing
    // here. The default text is not taken over.
    if (text == nullptr || !QVChannelBase::assign(other))
        return false;
    if (text != this)
        store(text->getString());
    return true;
}

bool QVChannelText::compare(const QVChannelBase* other) const
{
    if (!QVChannelBase::compare(other))
        return false;
    const auto* text = dynamic_cast<const QVChannelText*>(other);
    return text != nullptr && text->getString() == getString();
}

const char* QVChannelText::getObjCWrapperName() const
{
    return "CHChannelText";
}

// The time plays no part because the text is not animated.
void QVChannelText::calcHashForState(KWSerializerWriteStream& stream, const CMTime& /*t*/)
{
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    stream.writeValue(getString());
}

void QVChannelText::writeAttributes(KWSerializerWriteStream& stream)
{
    const KWString text = getString();
    // Text of two spaces goes out both here and in the body; "a b" goes out in the body alone.
    if (isXMLSpaceOnly(text))
        stream.writeAttribute(kQVParameterValue, text);
    // Channels read into are often made by a factory, with no default of
    // their own: the default travels with the file. (Attributes keep white
    // space exactly.)
    if (!_defaultText.empty())
        stream.writeAttribute(kQVParameterDefault, _defaultText);
}

void QVChannelText::writeBody(KWSerializerWriteStream& stream, bool /*flag1*/, bool /*flag2*/, bool /*flag3*/)
{
    const KWString text = getString();
    if (!text.empty())
        stream.writeValue(text);
}

bool QVChannelText::readSignificantWhiteSpace()
{
    return true;
}

// Loading uses store directly, so it works on a locked channel and sends no change notice. A
// missing default attribute leaves the present default in place.
void QVChannelText::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannelBase::readAttributes(stream, element);
    KWString defaultText;
    if (stream.getAttributeAsString(element, kQVParameterDefault, defaultText))
        _defaultText = defaultText;
    KWString text;
    if (stream.getAttributeAsString(element, kQVParameterValue, text)) {
        store(text);
        return;
    }
    // An element with children (not written by this class) has only the text
    // before its first child: that is still the best reading of the string.
    if (!element.getAsString(text))
        text = KWString();
    // Old text is replaced even when the element has none, which matches writeBody leaving out an
    // empty string.
    store(text);
}
