/*
 * Ties a font name to family and typeface sub-channels that hold positions in a font catalogue. A
 * name given to setFontChannelWithName or read by parseElement is turned into positions; in the
 * other direction, didSetFont turns the positions selected at time zero into a save name. The
 * catalogue is reached through virtual hooks, with lockCatalogue held while a collection is
 * walked, whereas init works on the manager it is given. The current name has its own mutex, and
 * changes to it after construction go through setFontName, which also notes them in the tree.
 */
#include <Talvex/Channels/QVChannelFontBase.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/Fonts/QVFontManagerBase.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <cmtime/CMTime.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace {

// Names of the original platform's system fonts; they are never reported
// missing.
bool isSystemFontName(const KWString& name)
{
    // The substr call clamps to the text's length, so an empty or two-character name simply
    // compares unequal; ".SFNS-Bold" matches.
    constexpr std::u16string_view prefix = u".SF";
    return std::u16string_view(name.utf16()).substr(0, prefix.size()) == prefix;
}

// Fonts are validated at this size whatever size the caller has in mind.
constexpr double kValidationPointSize = 72.0;

} // namespace

// The sub-channels are not saved: the font is written by name.
constexpr std::uint64_t kSubChannelFlags = 0x8;

QVChannelFontBase::QVChannelFontBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags)
    : QVCompoundChannel(factory, name, parent, id, flags),
      _family(KWString(), QVLocalizedString("Text Format Family"), this, kFamilyChannelID, kSubChannelFlags),
      _typeface(KWString(), QVLocalizedString("Text Format Typeface"), this, kTypefaceChannelID, kSubChannelFlags)
{
}

QVChannelFontBase::QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFontBase(factory, name, nullptr, id, 0)
{
}

// Written out because a mutex cannot be copied: the new channel gets its own and reads the other's
// name through the locking getter. The sub-channels take this channel as their parent, not the one
// they are copied from.
QVChannelFontBase::QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _family(other._family, this), _typeface(other._typeface, this),
      _fontName(other.getFontName()), _defaultFontName(other._defaultFontName),
      _validationState(other._validationState), _paramControllerClassName(other._paramControllerClassName),
      _labelControllerClassName(other._labelControllerClassName)
{
}

QVChannelFontBase::~QVChannelFontBase() = default;

const char* QVChannelFontBase::getObjCWrapperName() const
{
    return "CHChannelFont";
}

QVChannelBase* QVChannelFontBase::clone() const
{
    return new QVChannelFontBase(*this, nullptr);
}

bool QVChannelFontBase::copy(const QVChannelBase* other, bool copyID)
{
    const bool copied = QVCompoundChannel::copy(other, copyID);
    // The cast gives null for another kind of channel, which leaves the font fields untouched. The
    // name goes through setFontName so that it is written under its mutex and a difference is
    // noted in the tree. The controller class names are not taken over.
    if (const auto* font = dynamic_cast<const QVChannelFontBase*>(other)) {
        _family.copy(&font->_family, copyID);
        _typeface.copy(&font->_typeface, copyID);
        setFontName(font->getFontName());
        _defaultFontName = font->_defaultFontName;
        _validationState = font->_validationState;
    }
    return copied;
}

bool QVChannelFontBase::assign(const QVChannelBase* other)
{
    const bool assigned = QVCompoundChannel::assign(other);
    if (const auto* font = dynamic_cast<const QVChannelFontBase*>(other)) {
        setFontName(font->getFontName());
        _defaultFontName = font->_defaultFontName;
        _validationState = font->_validationState;
    }
    return assigned;
}

void QVChannelFontBase::setDefaultToCurrentValue()
{
    // The sub-channels come first because the face below is looked up from their new defaults.
    // Without a collection these defaults still change, and only the default font name stays.
    _family.setDefaultToCurrentValue();
    _typeface.setDefaultToCurrentValue();
    QVFontCollection* fonts = getSystemFonts();
    if (!fonts)
        return;
    // Declared outside the block so that the shared pointer keeps the face alive once the lock is
    // released.
    std::shared_ptr<QVFontFace> face;
    {
        std::unique_lock<KWRecursiveMutex> lock = lockCatalogue();
        if (QVFontFamily* family = fonts->getFontFamily(static_cast<int>(_family.getDefaultValue())))
            face = family->getTypeface(static_cast<std::size_t>(std::max(0.0, _typeface.getDefaultValue())));
    }
    if (face)
        _defaultFontName = face->getSaveName();
}

namespace {

// Used by both writeBody and parseElement; a changed number would leave the names in existing
// project files unread.
constexpr std::uint32_t kQvFontElement = 114;
constexpr std::uint32_t kQvDefaultFontElement = 115;

} // namespace

void QVChannelFontBase::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    // This scope stays open after the header and is popped at the end of writeBody, so the two
    // calls belong together in that order.
    stream.pushScope(QVChannelFontBaseScope);
    QVCompoundChannel::writeHeader(stream, flag);
}

KWString QVChannelFontBase::getFontName() const
{
    // The result is copied before the lock is released; a reference would expose the string while
    // setFontName rewrites it.
    std::lock_guard lock(_fontNameMutex);
    return _fontName;
}

void QVChannelFontBase::setFontName(const KWString& name)
{
    {
        // The lock ends with this block, before noteTreeChanged: the mutex is not recursive, and a
        // getFontName call reached from there on the same thread would deadlock.
        std::lock_guard lock(_fontNameMutex);
        if (_fontName == name)
            return;
        _fontName = name;
    }
    // The name is the face drawn, and no value announces it: the tree's
    // change count tells the hashes kept of it (the render caches' keys).
    noteTreeChanged();
}

void QVChannelFontBase::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    const KWString fontName = getFontName();
    stream.startElement(kQvFontElement);
    if (fontName.empty()) {
        // The typeface the sub-channels select; a catalogue without families
        // (a machine without fonts) has none, and the default system font's
        // name stands in.
        KWString selected = getSaveNameAtIndices(
            static_cast<std::size_t>(std::max(0.0, _family.getValueAsDouble(kCMTimeZero))),
            static_cast<std::size_t>(std::max(0.0, _typeface.getValueAsDouble(kCMTimeZero))));
        stream.writeValue(selected.empty() ? getDefaultSystemFont() : selected);
    } else {
        stream.writeValue(fontName);
    }
    stream.endElement();
    if (!fontName.empty()) {
        stream.startElement(kQvDefaultFontElement);
        stream.writeValue(_defaultFontName);
        stream.endElement();
    }
    stream.popScope();
}

bool QVChannelFontBase::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVCompoundChannel::parseBegin(stream);
    stream.pushScope(QVChannelFontBaseScope);
    return begun;
}

bool QVChannelFontBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVChannelFontBaseScope ||
        (element.getTag() != kQvFontElement && element.getTag() != kQvDefaultFontElement))
        return QVCompoundChannel::parseElement(stream, element);
    KWString text;
    if (stream.getAsString(element, text)) {
        std::size_t familyIndex = 0, typefaceIndex = 0;
        if (element.getTag() == kQvDefaultFontElement) {
            _defaultFontName = text;
            if (getFontFamilyAndTypefaceIndicesWithFontName(_defaultFontName, getSystemFonts(), &familyIndex,
                                                            &typefaceIndex)) {
                _family.setDefaultValue(static_cast<double>(familyIndex));
                _typeface.setDefaultValue(static_cast<double>(typefaceIndex));
            }
        } else {
            // For an unknown name such as "Foo" the name stays "Foo" in state 3, while the
            // sub-channels move to the default system face's positions. The lookup below uses the
            // stored name because the check may have replaced the text.
            setFontName(checkAndConvertToSystemFont(text, kValidationPointSize));
            if (getFontFamilyAndTypefaceIndicesWithFontName(getFontName(), getSystemFonts(), &familyIndex,
                                                            &typefaceIndex)) {
                _family.setValue(kCMTimeZero, static_cast<double>(familyIndex), false);
                _typeface.setValue(kCMTimeZero, static_cast<double>(typefaceIndex), false);
            }
            didLoadFontName();
        }
    }
    // Reached even when the text could not be read; the names, state and sub-channels are then
    // left as they were.
    stream.skip();
    return true;
}

KWString QVChannelFontBase::checkAndConvertToSystemFont(const KWString& name, double /*size*/)
{
    const std::shared_ptr<TSFont> font = TSFont::fontWithName(name, kValidationPointSize);
    const bool systemFont = isSystemFontName(name);
    if (!font && !systemFont) {
        _validationState = kValidationMissing;
        return name;
    }
    // The font can still be null here for a ".SF" name, so the systemFont test below has to stand
    // before the call to match.
    _validationState = kValidationValidated;
    // A stand-in face must not replace the project's own font name: the next
    // save would otherwise lose it.
    if (systemFont || font->match() == TSFontMatch::kSubstitution)
        return name;
    return font->fontName();
}

void QVChannelFontBase::validateAndSetFontName(const KWString& name)
{
    // Only the name and state change. The sub-channels keep their positions, and a later
    // didSetFont would record the face they select in place of this name.
    setFontName(checkAndConvertToSystemFont(name, kValidationPointSize));
}

KWString QVChannelFontBase::getValidatedFontName() const
{
    // State 0 does not count as validated: right after init the default system font's name is
    // returned, whatever getFontName holds.
    if (_validationState == kValidationValidated)
        return getFontName();
    return TSFontCatalog::defaultSystemFontName();
}

void QVChannelFontBase::init(QVFontManagerBase* manager, const KWString& fontName)
{
    // The lookups go to the manager passed in and not through the hooks. A null manager leaves the
    // names and defaults alone and only resets the state.
    if (manager) {
        if (QVFontCollection* all = manager->getSystemFonts()) {
            std::size_t index = 0;
            {
                std::lock_guard lock(manager->getFontMutex());
                index = all->getFontFamilyIndex(fontName);
            }
            _family.setDefaultValue(static_cast<double>(index));
        }
        if (const std::shared_ptr<QVFontFace> face = manager->getFontFace(fontName)) {
            setFontName(face->getSaveName());
            _defaultFontName = face->getSaveName();
        }
    }
    _validationState = kValidationInitialized;
}

void QVChannelFontBase::setFontChannelWithName(const KWString& fontName)
{
    std::shared_ptr<QVFontFace> face = getFontFace(fontName);
    if (!face)
        face = getDefaultSystemFontFace();
    QVFontFamily* family = face ? face->getFamily() : nullptr;
    // When neither the name nor the default system face leads to a family, the sub-channels stay,
    // and didSetFont records what they already select.
    if (family) {
        std::unique_lock<KWRecursiveMutex> lock = lockCatalogue();
        if (QVFontCollection* fonts = getSystemFonts())
            _family.setDefaultValue(static_cast<double>(fonts->getFontFamilyIndex(family->getName())));
        _family.reset();
        _typeface.setDefaultValue(static_cast<double>(family->getTypefaceIndex(face->getName())));
        _typeface.reset();
    }
    didSetFont();
}

void QVChannelFontBase::didSetFont()
{
    const KWString selected =
        getSaveNameAtIndices(static_cast<std::size_t>(std::max(0.0, _family.getValueAsDouble(kCMTimeZero))),
                             static_cast<std::size_t>(std::max(0.0, _typeface.getValueAsDouble(kCMTimeZero))));
    if (selected.empty())
        return;
    _defaultFontName = selected;
    setFontName(selected);
    // The name was taken from the catalogue itself, so the state is set without
    // checkAndConvertToSystemFont.
    _validationState = kValidationValidated;
}

KWString QVChannelFontBase::getSaveNameAtIndices(std::size_t familyIndex, std::size_t typefaceIndex)
{
    QVFontCollection* fonts = getSystemFonts();
    if (!fonts)
        return KWString();
    std::unique_lock<KWRecursiveMutex> lock = lockCatalogue();
    // Clamped because a larger size_t does not fit an int: 5000000000 becomes 2147483647 and still
    // counts as a position past the end, not as a negative or unrelated one.
    const int position = familyIndex > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(familyIndex);
    QVFontFamily* family = fonts->getFontFamily(position);
    if (!family)
        return KWString();
    const std::shared_ptr<QVFontFace> face = family->getTypeface(typefaceIndex);
    return face ? face->getSaveName() : KWString();
}

bool QVChannelFontBase::getFontFamilyAndTypefaceIndicesWithFontName(const KWString& fontName,
                                                                    QVFontCollection* collection,
                                                                    std::size_t* familyIndex,
                                                                    std::size_t* typefaceIndex)
{
    std::shared_ptr<QVFontFace> face = getFontFace(fontName);
    if (!face)
        face = getDefaultSystemFontFace();
    QVFontFamily* family = face ? face->getFamily() : nullptr;
    if (!family)
        return false;
    std::unique_lock<KWRecursiveMutex> lock = lockCatalogue();
    // Either output pointer may be null. Without a collection the family position is 0 and the
    // result is still true.
    if (familyIndex)
        *familyIndex = collection ? collection->getFontFamilyIndex(family->getName()) : 0;
    if (typefaceIndex)
        *typefaceIndex = family->getTypefaceIndex(face->getName());
    return true;
}

bool QVChannelFontBase::getFontFamilyAndTypefaceIndicesInCollection(QVFontCollection* collection,
                                                                    std::size_t* familyIndex,
                                                                    std::size_t* typefaceIndex)
{
    // In states 0 and 3 this looks up the default system font instead of the stored name.
    return getFontFamilyAndTypefaceIndicesWithFontName(getValidatedFontName(), collection, familyIndex,
                                                        typefaceIndex);
}

std::unique_lock<KWRecursiveMutex> QVChannelFontBase::lockCatalogue()
{
    // Without a mutex the returned lock owns nothing. Callers have to keep the result in a
    // variable for as long as they walk the collection. The mutex is recursive, so a thread that
    // already holds it can lock again.
    KWRecursiveMutex* mutex = getCatalogueMutex();
    return mutex ? std::unique_lock<KWRecursiveMutex>(*mutex) : std::unique_lock<KWRecursiveMutex>();
}

// A channel that answers another catalogue in getSystemFonts has to override this too, or
// lockCatalogue would hold QVFontManager's mutex while the other collection is walked.
KWRecursiveMutex* QVChannelFontBase::getCatalogueMutex()
{
    QVFontManager* manager = QVFontManager::getInstance();
    return manager ? &manager->getFontMutex() : nullptr;
}

KWString QVChannelFontBase::getDefaultSystemFont()
{
    // Without a manager there is still a name to return, whereas the collection and face hooks
    // below answer null.
    if (QVFontManager* manager = QVFontManager::getInstance())
        return manager->getDefaultSystemFont();
    return TSFontCatalog::defaultSystemFontName();
}

QVFontCollection* QVChannelFontBase::getSystemFonts()
{
    QVFontManager* manager = QVFontManager::getInstance();
    return manager ? manager->getSystemFonts() : nullptr;
}

std::shared_ptr<QVFontFace> QVChannelFontBase::getFontFace(const KWString& name)
{
    QVFontManager* manager = QVFontManager::getInstance();
    return manager ? manager->getFontFace(name) : nullptr;
}

std::shared_ptr<QVFontFace> QVChannelFontBase::getDefaultSystemFontFace()
{
    QVFontManager* manager = QVFontManager::getInstance();
    return manager ? manager->getDefaultSystemFontFace() : nullptr;
}

// Called by parseElement once the name, state and sub-channel values are set, for the font element
// and not for the default font's.
void QVChannelFontBase::didLoadFontName() {}
