/*
 * Feeds project node texts and the QVProjectNode type to the prototype-based scene-node factory.
 */
#include <Talvex/Application/Factories/QVProjectNode_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVProjectNode.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kProjectNodeTexts{
    .descriptionKey = "Project Node Name",
    .iconName = "M_LayersList_PlexaDocument-Small",
    .iconNameBW = "M_LayersList_PlexaDocument-Small",
    .objectClassName = "QVProjectNode",
};

} // namespace

// Explicit instantiation puts the template's code in this file, so other files can link to it
// without including QVProjectNode's full header.
template class QVSceneNodeFactoryT<QVProjectNode>;

QVProjectNode_Factory* QVProjectNode_Factory::_instance = nullptr;

QVProjectNode_Factory::QVProjectNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kProjectNodeTexts, classID, parentID, flags)
{
}

QVProjectNode_Factory::~QVProjectNode_Factory() = default;
