#include <Vantrix/VxView.h>

VxView::~VxView() = default;
