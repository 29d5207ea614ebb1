/*
 * Connects a font channel to two partners: the font manager, which answers the questions about
 * fonts and faces, and the owning text style, which is told when the font changes. The owner is
 * looked up anew at each reset, undo or load, so the channel stores no pointer to it. Either
 * partner may be absent: without a manager the lookups return null, and without a fitting owner
 * the notification is skipped.
 */
#include <Letterloom/TXChannelFont.h>

#include <Letterloom/TXChannelFont_Factory.h>
#include <Letterloom/TXFontChannelOwner.h>
#include <Letterloom/TXFontManager.h>

#include <Talvex/Application/QVObjectManipulator.h>

namespace {

// Null when the channel has no manipulator or one of another type, so callers test the result
// before using it.
TXFontChannelOwner* ownerOf(const QVChannelBase& channel)
{
    return dynamic_cast<TXFontChannelOwner*>(channel.getObjectManipulator());
}

} // namespace

TXChannelFont::TXChannelFont(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags)
    : QVChannelFontBase(factory, name, parent, id, flags)
{
    setParamControllerClassName(getControllerClassName());
    TXFontManager* manager = TXFontManager::getInstance();
    // Without a manager the font name comes from the channel's own getDefaultSystemFont, so init
    // gets a default either way.
    init(manager, manager ? manager->getDefaultSystemFont() : getDefaultSystemFont());
}

TXChannelFont::TXChannelFont(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : TXChannelFont(TXChannelFont_Factory::getInstance(), name, parent, id, flags)
{
}

TXChannelFont::TXChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id)
    : TXChannelFont(factory, name, nullptr, id, 0)
{
}

TXChannelFont::TXChannelFont(const TXChannelFont& other, QVChannelFolder* parent) : QVChannelFontBase(other, parent)
{
    // The controller name is set again for the copy, but init is not run, as it would select the
    // default font over what the base class copied.
    setParamControllerClassName(getControllerClassName());
}

TXChannelFont::~TXChannelFont() = default;

const char* TXChannelFont::getObjCWrapperName() const
{
    return "CHChannelTextFont";
}

QVChannelBase* TXChannelFont::clone() const
{
    return new TXChannelFont(*this, nullptr);
}

void TXChannelFont::reset()
{
    // This names QVChannelBase directly and so passes over any reset of QVChannelFontBase; the
    // owner is told afterwards, once the channel itself is reset.
    QVChannelBase::reset();
    if (TXFontChannelOwner* owner = ownerOf(*this))
        owner->setFont(getDefaultFontName().empty() ? getDefaultSystemFont() : getDefaultFontName(), true);
}

void TXChannelFont::undoDidReplace()
{
    QVChannelFontBase::undoDidReplace();
    // The name may differ after an undo, so a face resolved for the earlier one must not be used
    // on.
    if (TXFontChannelOwner* owner = ownerOf(*this))
        owner->clearCachedFontFace();
}

QVFontCollection* TXChannelFont::getSystemFonts()
{
    TXFontManager* manager = TXFontManager::getInstance();
    return manager ? manager->getSystemFonts() : nullptr;
}

std::shared_ptr<QVFontFace> TXChannelFont::getFontFace(const KWString& name)
{
    TXFontManager* manager = TXFontManager::getInstance();
    return manager ? manager->getFontFace(name) : nullptr;
}

std::shared_ptr<QVFontFace> TXChannelFont::getDefaultSystemFontFace()
{
    TXFontManager* manager = TXFontManager::getInstance();
    return manager ? manager->getDefaultSystemFontFace() : nullptr;
}

KWRecursiveMutex* TXChannelFont::getCatalogueMutex()
{
    TXFontManager* manager = TXFontManager::getInstance();
    // The mutex belongs to the manager and is only lent out; null means there is none to lock.
    return manager ? &manager->getFontMutex() : nullptr;
}

void TXChannelFont::didLoadFontName()
{
    if (TXFontChannelOwner* owner = ownerOf(*this))
        owner->setFont(getFontName(), true);
}
