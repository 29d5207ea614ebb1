/*
 * Builds the library and inspector modules and hands both to the tab wrapper.
 */
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>

#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryModule.h>

QVLibraryInspectorContainerModule::QVLibraryInspectorContainerModule()
    : QVProTabWrapperModule("QVLibraryInspectorContainer", "Library"),
      _library(std::make_shared<QVLibraryModule>()), _inspector(std::make_shared<QVInspectorModule>())
{
    // The order sets the tab index: the header's methods address the library as 0.
    addTabbedModule(_library);
    addTabbedModule(_inspector);
}

QVLibraryInspectorContainerModule::~QVLibraryInspectorContainerModule() = default;
