#include <Talvex/Application/QVCPPObserver.h>

QVCPPObserver::~QVCPPObserver() = default;
