#include <Talvex/Viewer/HKViewDelegate.h>

HKViewDelegate::~HKViewDelegate() = default;
