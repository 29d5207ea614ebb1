/*
 * Sets up a font channel on the core catalogue: the constructors other than the copying one all
 * end in the first, which runs init with the default system font and names the parameter row's
 * controller.
 */
#include <Talvex/Channels/QVChannelFont.h>

#include <Talvex/Application/Factories/QVChannelFont_Factory.h>
#include <Talvex/Fonts/QVFontManager.h>

namespace {

// Needs static storage, because the channel keeps the pointer and not a copy of the text.
constexpr const char* kParamController = "QVFontController";

} // namespace

QVChannelFont::QVChannelFont(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint64_t flags)
    : QVChannelFontBase(factory, name, parent, id, flags)
{
    QVFontManager* manager = QVFontManager::getInstance();
    // Without a manager, init only sets the validation state, and the font name stays empty.
    init(manager, manager ? manager->getDefaultSystemFont() : getDefaultSystemFont());
    setParamControllerClassName(kParamController);
}

QVChannelFont::QVChannelFont(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelFont(QVChannelFont_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelFont::QVChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFont(factory, name, nullptr, id, 0)
{
}

QVChannelFont::QVChannelFont(const QVChannelFont& other, QVChannelFolder* parent) : QVChannelFontBase(other, parent)
{
    setParamControllerClassName(kParamController);
}

QVChannelFont::~QVChannelFont() = default;
