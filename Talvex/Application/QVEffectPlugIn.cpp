#include <Talvex/Application/QVEffectPlugIn.h>

QVEffectPlugIn::~QVEffectPlugIn() = default;

std::string QVEffectPlugIn::versionProperty() const { return {}; }

void QVEffectPlugIn::addParameters(QVExtendaParameterHandler&) const {}
