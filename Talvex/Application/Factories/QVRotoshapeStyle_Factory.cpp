/*
 * Creates shape styles by copying a prototype that is built on the first create call and kept
 * until the factory is destroyed. The QVStyle-typed methods and the QVFactoryBase-typed ones share
 * the same copying helper, and the instance methods answer null.
 */
#include <Talvex/Application/Factories/QVRotoshapeStyle_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVHackedPMRAutoTimer.h>
#include <Talvex/CompositorObject/QVRotoshapeStyle.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>

namespace {

const QVCoreFactoryTexts kRotoshapeStyleTexts{
    .descriptionKey = "Rotoshape Style Name",
    .libraryIconName = "LibraryShapeStyleIcon",
};

} // namespace

QVRotoshapeStyle_Factory* QVRotoshapeStyle_Factory::_instance = nullptr;

QVRotoshapeStyle_Factory::QVRotoshapeStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVStyleFactory>(kRotoshapeStyleTexts, classID, parentID, flags)
{
}

// Defined here because the header only forward-declares QVRotoshapeStyle, and deleting the
// prototype needs the complete type.
QVRotoshapeStyle_Factory::~QVRotoshapeStyle_Factory() = default;

QVFactoryBase* QVRotoshapeStyle_Factory::create(const KWString& name, std::uint32_t objectID)
{
    if (!_prototype) {
        QVHackedPMRAutoTimer timer("Plexa Effect", "Create QVRotoshapeStyle style", "milliseconds", 1000);
        // The prototype is stored only after finishInitializing returns, so an exception leaves
        // _prototype null and the next call tries again.
        auto made = std::make_unique<QVRotoshapeStyle>(this, name, objectID);
        made->finishInitializing();
        _prototype = std::move(made);
    }

    QVHackedPMRAutoTimer timer("Plexa Effect", "Create copy of QVRotoshapeStyle style", "milliseconds", 1000);
    std::unique_ptr<QVFactoryBase> made(createCopy(_prototype.get(), kQVCopyFromPrototype));
    auto* copy = dynamic_cast<QVStyle*>(made.get());
    // Covers a null copy as well as one that is not a QVStyle; the unique_ptr frees whatever was
    // made.
    if (!copy)
        return nullptr;
    QVChannelObjectRootBase* root = copy->getRootChannel();
    // The prototype carries the first call's name and ID, so the copy gets its own: objectID 42
    // gives 42, while 0 draws a new value from the counter.
    root->setID(objectID != 0 ? objectID : QVChannelBase::nextID());
    root->setName(name, false);
    return made.release();
}

QVStyle* QVRotoshapeStyle_Factory::createStyle(const KWString& name, std::uint32_t objectID)
{
    return dynamic_cast<QVStyle*>(create(name, objectID));
}

QVFactoryBase* QVRotoshapeStyle_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVRotoshapeStyle>(source, copyFlags);
}

QVFactoryBase* QVRotoshapeStyle_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVStyle* QVRotoshapeStyle_Factory::createStyleCopy(QVStyle* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVRotoshapeStyle>(source, copyFlags);
}

QVStyle* QVRotoshapeStyle_Factory::createStyleInstance(QVStyle*) { return nullptr; }
