/*
 * Supplies the neutral defaults of a factory, which is identified by a class ID and linked to its
 * parent by ID alone. The creation calls yield null, the descriptive ones empty text or zero. The
 * public icon getters forward to their Internal counterparts, which hold the defaults. Questions
 * about ancestry go through the QVFactories registry.
 */
#include <paramlink/QVFactory.h>

#include <paramlink/QVFactories.h>

namespace {

// "No icon": the answer of factories whose type shows no icon of its own.
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

// Construction does not touch the registry, whereas the destructor calls removeFactory in every
// case.
QVFactory::QVFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : _classID(classID), _parentID(parentID), _flags(flags)
{
}

QVFactory::~QVFactory()
{
    // The registry keeps plain pointers: a factory that goes away (a test
    // factory, an unloaded plug-in's) must not stay findable.
    QVFactories::getInstance().removeFactory(this);
}

QVFactoryBase* QVFactory::create(const KWString&, std::uint32_t)
{
    return nullptr;
}

QVFactoryBase* QVFactory::createCopy(QVFactoryBase*, std::uint32_t)
{
    return nullptr;
}

QVFactoryBase* QVFactory::createInstance(QVFactoryBase*)
{
    return nullptr;
}

KWString QVFactory::description() const
{
    return {};
}

KWString QVFactory::unlocalizedDescription() const
{
    return {};
}

KWString QVFactory::manufacturer() const
{
    return {};
}

int QVFactory::version() const
{
    return 0;
}

int QVFactory::revision() const
{
    return 0;
}

KWString QVFactory::getIconName() const
{
    return getIconNameInternal();
}

KWString QVFactory::getIconNameBW() const
{
    return getIconNameBWInternal();
}

std::uint32_t QVFactory::getIconID() const
{
    return getIconIDInternal();
}

KWString QVFactory::getLibraryIconName() const
{
    return getLibraryIconNameInternal();
}

KWString QVFactory::getCategoryName() const
{
    return {};
}

KWString QVFactory::getEnglishCategoryName() const
{
    return {};
}

const char* QVFactory::getBundleID() const
{
    // An empty literal, not null, so the result can be read as a string without a check.
    return "";
}

KWString QVFactory::getIconNameInternal() const
{
    return {};
}

KWString QVFactory::getIconNameBWInternal() const
{
    return {};
}

std::uint32_t QVFactory::getIconIDInternal() const
{
    // QVFactoryBase::getIconID answers the same value for an object without a factory; keep the
    // two equal.
    return kNoIconID;
}

KWString QVFactory::getLibraryIconNameInternal() const
{
    return {};
}

bool QVFactory::isKindOfClass(const KWUUID& classID) const
{
    return QVFactories::getInstance().isKindOf(*this, classID);
}

QVFactory* QVFactory::getSuperFactory() const
{
    if (_parentID.isNull())
        return nullptr;
    // Looked up afresh on each call, so the answer follows the registry's current content. The
    // pointer is not owned and must not outlive the parent factory.
    return QVFactories::getInstance().findFactory(_parentID);
}
