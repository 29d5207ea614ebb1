/*
 * Two tables pair protocol names with the role of the object that answers them. registerRows walks
 * a table, asks its callback for the role's object and hands both to registerObject, which gets
 * the pointer fitted to that protocol and enters it in the inherited registry.
 * unregisterInstanceProtocols walks the same tables, so a row added to either is covered at both
 * ends. The tables hold no instance state and are shared by all managers.
 */
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>

#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

using Role = QVExtendaAPIManager::Role;

const std::vector<QVExtendaAPIManager::Row>& QVExtendaAPIManager::parameterHandlerRows()
{
    // Built on the first call and handed out by reference; a local static is initialised under the
    // language's own guard, so threads may make that call at once.
    static const std::vector<Row> rows{
        {"FxParameterCreationAPI", Role::parameterHandler, false},
        {"FxParameterCreationAPI_v2", Role::parameterHandler, false},
        {"FxParameterCreationAPI_v3", Role::parameterHandler, false},
        {"FxOptionalParameterCreationAPI", Role::parameterHandler, false},
        {"FxParameterRetrievalAPI", Role::parameterHandler, false},
        {"FxParameterRetrievalAPI_v2", Role::parameterHandler, false},
        {"FxParameterRetrievalAPI_v3", Role::parameterHandler, false},
        {"FxParameterRetrievalAPIPrivate", Role::parameterHandler, false},
        {"FxParameterSettingAPI", Role::parameterHandler, false},
        {"FxParameterSettingAPI_v2", Role::parameterHandler, false},
        {"FxParameterSettingAPI_v3", Role::parameterHandler, false},
        {"FxParameterSettingAPIPrivate", Role::parameterHandler, false},
        {"FxOptionalParameterRetrievalAPI", Role::parameterHandler, false},
        {"FxOptionalParameterSettingAPI", Role::parameterHandler, false},
        {"FxVersioningAPI", Role::versioning, false},
        {"FxDynamicParameterAPI", Role::dynamicParameter, false},
        {"FxParameterAPIPrivate", Role::parameterHandler, false},
        {"FxParameterCreationAPI_v4", Role::parameterHandler, true},
        {"FxParameterRetrievalAPI_v4", Role::parameterHandler, true},
        {"FxParameterRetrievalAPI_v5", Role::parameterHandler, true},
        {"FxOptionalParameterRetrievalAPI_v2", Role::parameterHandler, true},
        {"FxOptionalParameterSettingAPI_v2", Role::parameterHandler, true},
        {"FxParameterSettingAPI_v4", Role::parameterHandler, true},
        {"FxDynamicParameterAPI_v2", Role::dynamicParameter, true},
    };
    return rows;
}

const std::vector<QVExtendaAPIManager::Row>& QVExtendaAPIManager::remainingHandlerRows()
{
    // The flag alone decides the generation, not the version suffix: FxPathAPI_v2 and
    // FxTemporalImageAPI_v2 are open to both generations, while FxAppearanceAPI, without a suffix,
    // is for the newer one only.
    static const std::vector<Row> rows{
        {"FxRenderNotificationAPI", Role::parameterHandler, false},
        {"FxUndoAPI", Role::parameterHandler, false},
        {"FxKeyframeAPI", Role::dynamicParameter, false},
        {"FxHostPrivateAPI", Role::hostPrivate, false},
        {"Fx3DAPI_v2", Role::threeD, false},
        {"Fx3DAPI", Role::threeD, false},
        {"FxRenderModelAPIPrivate", Role::hostPrivate, false},
        {"FxTimingAPI", Role::timing, false},
        {"FxPixelTransformsAPI", Role::pixelTransforms, false},
        {"FxHostResourcesAPI", Role::dynamicParameter, false},
        {"FxColorGamutAPI", Role::colorGamut, false},
        {"FxTimingAPI_v3", Role::timing, true},
        {"FxKeyframeAPI_v2", Role::dynamicParameter, true},
        {"Fx3DAPI_v3", Role::threeD, true},
        {"FxPathAPI", Role::path, false},
        {"FxPathAPI_v2", Role::path, false},
        {"FxTemporalImageAPI", Role::temporalImage, false},
        {"FxTemporalImageAPI_v2", Role::temporalImage, false},
        {"FxWindowAPI", Role::dynamicParameter, false},
        {"FxCustomParameterActionAPI", Role::customParameterAction, false},
        {"FxCustomParameterActionAPI_v2", Role::customParameterAction, false},
        {"FxLightingAPI", Role::lighting, false},
        {"FxLightingAPI_v2", Role::lighting, true},
        {"FxCustomParameterActionAPI_v3", Role::customParameterAction, true},
        {"FxAppearanceAPI", Role::appearance, true},
    };
    return rows;
}

void QVExtendaAPIManager::registerObject(const char* protocol, QVExtendaAPIObject* object)
{
    if (!object)
        return;
    // The registry receives an untyped pointer, so it must already point at the protocol's own
    // base class: Fx3DAPI and Fx3DAPI_v2 are separate bases of one QVExtenda3DAPI object and can
    // lie at different addresses.
    if (void* cast = object->interfaceForProtocol(protocol))
        registerAPIObject(protocol, cast, object, 1);
}

// The callback runs once for each row that passes the generation test, so a role shared by several
// rows is asked for repeatedly. With modern false, the parameter table offers 17 of its 24 rows
// and the remaining table 19 of its 25.
void QVExtendaAPIManager::registerRows(const std::vector<Row>& rows, bool modern,
                                       const std::function<QVExtendaAPIObject*(Role)>& objectFor)
{
    for (const Row& row : rows)
        if (modern || !row.modernOnly)
            registerObject(row.protocol, objectFor(row.role));
}

void QVExtendaAPIManager::unregisterInstanceProtocols()
{
    // The flag is not consulted here, so an instance of the earlier generation also passes names
    // it did not register, such as Fx3DAPI_v3.
    for (const std::vector<Row>* rows : {&parameterHandlerRows(), &remainingHandlerRows()})
        for (const Row& row : *rows)
            unregisterAPIForProtocol(row.protocol);
    // FxRenderModelAPIPrivate is in the second table: once is enough.
    for (const char* protocol : {"FxHostPropertiesAPI", "FxPrincipalAPI"})
        unregisterAPIForProtocol(protocol);
}
