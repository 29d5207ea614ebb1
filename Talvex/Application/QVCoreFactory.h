#pragma once

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVChannelBehaviorFactory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/QVStyleFactory.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>
#include <paramlink/QVFactory.h>

#include <cstdint>
#include <utility>

/// What one of the framework's own factories says about its type. A null
/// text is answered with an empty string.
struct QVCoreFactoryTexts {
    /// Key of the short description (null: no description).
    const char* descriptionKey = nullptr;
    /// Key of the long description of behaviour types.
    const char* longDescriptionKey = nullptr;
    /// Key of the localized category name and the English category name.
    const char* categoryKey = nullptr;
    const char* englishCategory = nullptr;
    const char* iconName = nullptr;
    const char* iconNameBW = nullptr;
    std::uint32_t iconID = QVCoreFactoryTexts::kNoIconID;
    const char* libraryIconName = nullptr;
    /// False: the description key is shown as it is, in every language.
    bool localizedDescription = true;
    /// The class of the objects made (prototype factories name it in the
    /// timer records around each creation); null: none named.
    const char* objectClassName = nullptr;

    static constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;
};

/// The part every factory of the framework shares: the singleton registration
/// (teardown order 0) and the answers about the type, made by Orvane, version
/// 1.0, from the framework's bundle, with the texts of the record given to
/// the constructor. The record must outlive the factory (a static one).
///
/// Without a description key the description is empty and the unlocalized
/// description answers `description()`.
template <class KindBase>
class QV_EXPORT QVCoreFactory : public KindBase, public KWSingleton {
public:
    /// `args`: the arguments of the kind base's constructor.
    template <class... Args>
    explicit QVCoreFactory(const QVCoreFactoryTexts& texts, Args&&... args)
        : KindBase(std::forward<Args>(args)...), KWSingleton(0), _texts(texts)
    {
    }
    ~QVCoreFactory() override;

    KWString description() const override;
    KWString unlocalizedDescription() const override;
    KWString manufacturer() const override;
    int version() const override;
    int revision() const override;
    KWString getCategoryName() const override;
    KWString getEnglishCategoryName() const override;
    const char* getBundleID() const override;
    KWString getIconNameInternal() const override;
    KWString getIconNameBWInternal() const override;
    std::uint32_t getIconIDInternal() const override;
    KWString getLibraryIconNameInternal() const override;

protected:
    const QVCoreFactoryTexts& texts() const { return _texts; }

private:
    const QVCoreFactoryTexts& _texts;
};

/// The framework's behaviour factories: the long description comes from the
/// texts record too, and behaviours have no instances.
template <class KindBase>
class QV_EXPORT QVCoreBehaviorFactory : public QVCoreFactory<KindBase> {
public:
    using QVCoreFactory<KindBase>::QVCoreFactory;
    ~QVCoreBehaviorFactory() override;

    KWString longDescription() const override;
    /// Null.
    QVBehavior* createBehaviorInstance(QVBehavior* source) override;
};

extern template class QVCoreFactory<QVFactory>;
extern template class QVCoreFactory<QVSceneNodeFactory>;
extern template class QVCoreFactory<QVBehaviorFactory>;
extern template class QVCoreFactory<QVChannelBehaviorFactory>;
extern template class QVCoreFactory<QVEffectFactory>;
extern template class QVCoreFactory<QVStyleFactory>;
extern template class QVCoreFactory<QVMaterialFactory>;
extern template class QVCoreBehaviorFactory<QVBehaviorFactory>;
extern template class QVCoreBehaviorFactory<QVChannelBehaviorFactory>;
