#include <Talvex/Viewer/Tools/QVTool.h>

#include <Talvex/Viewer/QVGLViewer.h>

QVTool::QVTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase*)
    : HKOnScreenControl(host, view, object, nullptr)
{
}

QVTool::~QVTool() = default;

std::string QVTool::getName() const { return {}; }
std::string QVTool::getTooltip() const { return {}; }
bool QVTool::handlesMousingInOnScreenControls() { return true; }
bool QVTool::displayDefaultOnScreenControls() { return true; }
bool QVTool::updateOnScreenControls(std::vector<HKOnScreenControl*>&) { return false; }
void QVTool::beginWithDocument(QVDocument*) {}
void QVTool::endWithDocument(QVDocument*) {}
double QVTool::getRefreshInterval() { return 0.0; }
void QVTool::iconDoubleClick() {}

QVGLViewer* QVTool::viewer() const { return dynamic_cast<QVGLViewer*>(_delegate); }
