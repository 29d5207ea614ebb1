#include <Talvex/Viewer/HKViewDelegate.h>

#include <Talvex/Viewer/QVInfoBarStatusText.h>

HKViewDelegate::~HKViewDelegate() = default;

void HKViewDelegate::updateInfoBarObjectStatusText(const QVInfoBarStatusText& status)
{
    updateInfoBarObjectStatus(status.text.c_str());
}

namespace {

// The kit keeps view delegates as opaque pointers; it reaches their drawing
// space through this resolver, installed when the framework loads.
HKDrawingSpace* drawingSpaceOfViewDelegate(HKViewDelegate* view) { return view; }

const bool kDrawingSpaceResolverInstalled = [] {
    HKSetDrawingSpaceResolver(&drawingSpaceOfViewDelegate);
    return true;
}();

} // namespace
