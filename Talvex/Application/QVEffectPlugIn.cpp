/*
 * Supplies the defaults of a plug-in that states nothing: empty version, no parameters, no
 * property, no blend options and a failed render.
 */
#include <Talvex/Application/QVEffectPlugIn.h>

#include <kernwell/KWBlendOptions.h>

QVEffectPlugIn::~QVEffectPlugIn() = default;

std::string QVEffectPlugIn::versionProperty() const { return {}; }

void QVEffectPlugIn::addParameters(QVExtendaParameterHandler&) const {}

// --- Rendering ---------------------------------------------------------------------------------

std::optional<double> QVEffectPlugIn::property(const std::string&, const CMTime&, const QVExtendaSharedBase&) const
{
    return std::nullopt;
}

bool QVEffectPlugIn::implementsBlendOptions() const { return false; }


// Returning false leaves width and height unwritten, so a caller must test the result before
// reading them.
bool QVEffectPlugIn::outputSize(int, int, const CMTime&, const QVExtendaSharedBase&, int&, int&) const
{
    return false;
}

bool QVEffectPlugIn::render(QVEffectPlugInRender&) const { return false; }
