#include <Letterloom/TXTextStyle.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <mutex>

std::shared_ptr<TXTextStyle> TXTextStyle::create(const KWString& name, std::uint32_t id)
{
    return std::make_shared<TXTextStyle>(name, id);
}

TXTextStyle::TXTextStyle(const KWString& name, std::uint32_t id) : QVStyle(nullptr, name, id) {}

TXTextStyle::TXTextStyle(const TXTextStyle& source)
    : QVStyle(source, 0),
      _fontName(source._fontName),
      _size(source._size),
      _is3D(source._is3D),
      _copyFlags(source._copyFlags),
      _preset(source._preset)
{
}

TXTextStyle::~TXTextStyle() = default;

void TXTextStyle::copyStyle(const TXTextStyle& source)
{
    auto copy = [&] {
        const std::uint32_t flags = source._copyFlags;
        if (flags & kCopyFont)
            _fontName = source._fontName;
        if (flags & kCopySize)
            _size = source._size;
        if (flags & kCopyAttributeFolders)
            _is3D = source._is3D;
    };
    if (_textLayer) {
        std::lock_guard<QVLockingGroupMutex> lock(_textLayer->getGroupMutex());
        copy();
    } else {
        copy();
    }
}

void TXTextStyle::setFont(const KWString& name, bool) { _fontName = name; }

bool StyleWillReplaceMaterial(const TXTextStyle& newStyle, const TXTextStyle& current)
{
    if (!(newStyle.getCopyFlags() & TXTextStyle::kCopyAttributeFolders))
        return false;
    return newStyle.is3D() != current.is3D();
}

TXTextStyleManager::TXTextStyleManager() : _defaultStyle(TXTextStyle::create(QVLocalizedString("Text Style Name"), 0))
{
    _defaultStyle->setFont(getDefaultFontName());
}

TXTextStyleManager* TXTextStyleManager::getInstance()
{
    static TXTextStyleManager* const instance = new TXTextStyleManager();
    return instance;
}

KWString TXTextStyleManager::getDefaultFontName() { return KWString("Helvetica"); }
