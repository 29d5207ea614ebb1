#include <Talvex/UI/QVLibraryInspectorContainerModule.h>

#include <Talvex/UI/QVInspectorModule.h>

QVLibraryInspectorContainerModule::QVLibraryInspectorContainerModule()
    : QVProTabWrapperModule("QVLibraryInspectorContainer", "Library"),
      _inspector(std::make_shared<QVInspectorModule>())
{
    addTabbedModule(std::make_shared<QVProViewModule>("QVLibrary", "Library"));
    addTabbedModule(_inspector);
}

QVLibraryInspectorContainerModule::~QVLibraryInspectorContainerModule() = default;
