#include <Talvex/UI/QVLibraryInspectorContainerModule.h>

QVLibraryInspectorContainerModule::QVLibraryInspectorContainerModule()
    : QVProTabWrapperModule("QVLibraryInspectorContainer", "Library")
{
}

QVLibraryInspectorContainerModule::~QVLibraryInspectorContainerModule() = default;
