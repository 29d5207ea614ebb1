#pragma once

#include <Talvex/TalvexExport.h>

#include <extenda/ExtendaAPIRegistry.h>

#include <functional>
#include <vector>

class QVExtendaAPIObject;

/// The API registry of one plug-in instance, with the protocols an instance
/// registers in order. Rows marked modern are registered only for a plug-in
/// of the newer generation (an in-house or out-of-process one); an external
/// plug-in loaded into the process gets the earlier generation.
class QV_EXPORT QVExtendaAPIManager : public ExtendaAPIRegistry {
public:
    /// Which of the instance's objects answers a row.
    enum class Role {
        parameterHandler,
        versioning,
        dynamicParameter,
        timing,
        threeD,
        pixelTransforms,
        hostPrivate,
        colorGamut,
        temporalImage,
        customParameterAction,
        lighting,
        path,
        appearance,
    };
    struct Row {
        const char* protocol;
        Role role;
        bool modernOnly;
    };

    /// The parameter handlers' table (24 rows) and the remaining handlers'
    /// table (25 rows), in registration order.
    static const std::vector<Row>& parameterHandlerRows();
    static const std::vector<Row>& remainingHandlerRows();

    /// Registers the rows of `rows` the generation takes, each with the
    /// object `objectFor` answers for its role (version 1). A row whose
    /// object is null, or does not speak the row's protocol, is passed over.
    void registerRows(const std::vector<Row>& rows, bool modern,
                      const std::function<QVExtendaAPIObject*(Role)>& objectFor);
    /// Registers `object` for `protocol` (version 1), adjusted to it.
    void registerObject(const char* protocol, QVExtendaAPIObject* object);
    /// What the instance's destructor unregisters, once each: both tables
    /// (both generations), "FxHostPropertiesAPI", "FxPrincipalAPI" and
    /// "FxRenderModelAPIPrivate". The mixing and progress protocols are their
    /// owners' to unregister.
    void unregisterInstanceProtocols();
};
