#include <Talvex/Channels/QVChannelFontBase.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/QVFontCollection.h>
#include <Talvex/UI/QVFontFace.h>
#include <Talvex/UI/QVFontManagerBase.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>

#include <mutex>
#include <string_view>

namespace {

// Names of the original platform's system fonts; they are never reported
// missing.
bool isSystemFontName(const KWString& name)
{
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

QVChannelFontBase::QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _family(other._family, this), _typeface(other._typeface, this),
      _fontName(other._fontName), _defaultFontName(other._defaultFontName),
      _validationState(other._validationState)
{
}

QVChannelFontBase::~QVChannelFontBase() = default;

namespace {

constexpr std::uint32_t kQvFontElement = 114;
constexpr std::uint32_t kQvDefaultFontElement = 115;

} // namespace

void QVChannelFontBase::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    stream.pushScope(QVChannelFontBaseScope);
    QVCompoundChannel::writeHeader(stream, flag);
}

void QVChannelFontBase::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.startElement(kQvFontElement);
    stream.writeValue(_fontName.empty() ? getDefaultSystemFont() : _fontName);
    stream.endElement();
    if (!_fontName.empty()) {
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
        if (element.getTag() == kQvDefaultFontElement) {
            _defaultFontName = text;
        } else {
            _fontName = checkAndConvertToSystemFont(text, kValidationPointSize);
            didLoadFontName();
        }
    }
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
    _validationState = kValidationValidated;
    // A stand-in face must not replace the project's own font name: the next
    // save would otherwise lose it.
    if (systemFont || font->match() == TSFontMatch::kSubstitution)
        return name;
    return font->fontName();
}

void QVChannelFontBase::validateAndSetFontName(const KWString& name)
{
    _fontName = checkAndConvertToSystemFont(name, kValidationPointSize);
}

KWString QVChannelFontBase::getValidatedFontName() const
{
    if (_validationState == kValidationValidated)
        return _fontName;
    return TSFontCatalog::defaultSystemFontName();
}

void QVChannelFontBase::init(QVFontManagerBase* manager, const KWString& fontName)
{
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
            _fontName = face->getSaveName();
            _defaultFontName = _fontName;
        }
    }
    _validationState = kValidationInitialized;
}

KWString QVChannelFontBase::getDefaultSystemFont()
{
    return TSFontCatalog::defaultSystemFontName();
}

QVFontCollection* QVChannelFontBase::getSystemFonts()
{
    return nullptr;
}

std::shared_ptr<QVFontFace> QVChannelFontBase::getFontFace(const KWString& /*name*/)
{
    return nullptr;
}

std::shared_ptr<QVFontFace> QVChannelFontBase::getDefaultSystemFontFace()
{
    return nullptr;
}

void QVChannelFontBase::didLoadFontName() {}
