#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelFactory.h>

#include <Talvex/UI/QVUIComponentFamilies.h>

class QVChannelInfo;

/// The custom parameter 8888 of the colour-correction plug-ins: the
/// plug-in's bytes like any custom parameter, but a kind of its own, so a
/// project names it by its own factory and reads it back as this class, and
/// the inspector gives it its own row (no animation or reset decorations,
/// a height the plug-in chooses).
class QV_EXPORT QVChannelColorCorrection : public QVChannelBlindData {
public:
    static const KWUUID kFactoryID;        ///< FCBBC63B-C3FC-424F-B491-9DD44BBB7E86
    static const KWUUID kFactoryParentID;  ///< the custom-parameter kind
    static const KWUUID kUIComponentID;    ///< 2BDE2703-E923-4A58-B01B-32BE03835A18

    /// With the colour-correction factory, then the common set-up.
    QVChannelColorCorrection(const KWString& name, const void* data, std::size_t size, QVChannelFolder* parent,
                             std::uint32_t id, std::uint64_t flags);
    /// No bytes, no parent (the factory's create operations).
    QVChannelColorCorrection(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelColorCorrection(const QVChannelColorCorrection& other, QVChannelFolder* parent);
    ~QVChannelColorCorrection() override;

    QVChannelBase* clone() const override;

    /// Adds the factory to the factory registry and the row's interface
    /// component to the process's component registry; once per process
    /// (later calls do nothing).
    static void Register();
    /// The factory (made and registered on first use).
    static QVChannelFactory* factory();
    /// The display record of the kind: slider 0 to 4294967295, steps 1,
    /// scale 1, no suffix (made once).
    static const QVChannelInfo& info();

private:
    void commonInitQVColorCorrectionUIChannel();
};

/// The factory of QVChannelColorCorrection: creatable; its copies are made
/// only from colour-correction channels (the ID is not used).
class QV_EXPORT QVChannelColorCorrection_Factory : public QVChannelFactory {
public:
    QVChannelColorCorrection_Factory();
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
};

/// The interface component of the colour-correction row: owned by the
/// colour-correction factory; makes a QVExtendaColorCorrectionController.
class QV_EXPORT QVExtendaColorCorrectionController_UIComponent : public QVChannelParameterComponent {
public:
    QVExtendaColorCorrectionController_UIComponent();
    std::unique_ptr<QVUIObject> create(QVChannelBase* channel, YNBuildContext* context) override;
};
