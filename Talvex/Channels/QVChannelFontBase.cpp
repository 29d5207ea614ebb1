#include <Talvex/Channels/QVChannelFontBase.h>

#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>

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

QVChannelFontBase::QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelFontBase::QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent), _fontName(other._fontName), _validationState(other._validationState)
{
}

QVChannelFontBase::~QVChannelFontBase() = default;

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
