#include <Talvex/UI/QVMainContainerModule.h>

const char* const QVToolbarModuleID = "QVToolbar";
const char* const QVSecondaryToolbarModuleID = "QVSecondaryToolbar";
const char* const kNtfyPaneVisibilityChanged = "QVObserver::PaneVisibilityChanged";

QVMainContainerModule::QVMainContainerModule() : WGContainerModule("QVMainContainer", Direction::column) {}

QVMainContainerModule::~QVMainContainerModule() = default;
