#include <Talvex/Application/QVCoreFactory.h>

#include <Talvex/Application/QVLocalizedString.h>

namespace {

KWString textOrEmpty(const char* text) { return text ? KWString(text) : KWString(); }

KWString localizedOrEmpty(const char* key) { return key ? KWString(QVLocalizedString(key)) : KWString(); }

} // namespace

template <class KindBase>
QVCoreFactory<KindBase>::~QVCoreFactory() = default;

template <class KindBase>
KWString QVCoreFactory<KindBase>::description() const
{
    return _texts.localizedDescription ? localizedOrEmpty(_texts.descriptionKey) : textOrEmpty(_texts.descriptionKey);
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::unlocalizedDescription() const
{
    return _texts.descriptionKey ? KWString(_texts.descriptionKey) : description();
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::manufacturer() const
{
    return "Orvane";
}

template <class KindBase>
int QVCoreFactory<KindBase>::version() const
{
    return 1;
}

template <class KindBase>
int QVCoreFactory<KindBase>::revision() const
{
    return 0;
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::getCategoryName() const
{
    return localizedOrEmpty(_texts.categoryKey);
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::getEnglishCategoryName() const
{
    return textOrEmpty(_texts.englishCategory);
}

template <class KindBase>
const char* QVCoreFactory<KindBase>::getBundleID() const
{
    return QVTalvexBundleID();
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::getIconNameInternal() const
{
    return textOrEmpty(_texts.iconName);
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::getIconNameBWInternal() const
{
    return textOrEmpty(_texts.iconNameBW);
}

template <class KindBase>
std::uint32_t QVCoreFactory<KindBase>::getIconIDInternal() const
{
    return _texts.iconID;
}

template <class KindBase>
KWString QVCoreFactory<KindBase>::getLibraryIconNameInternal() const
{
    return textOrEmpty(_texts.libraryIconName);
}

template <class KindBase>
QVCoreBehaviorFactory<KindBase>::~QVCoreBehaviorFactory() = default;

template <class KindBase>
KWString QVCoreBehaviorFactory<KindBase>::longDescription() const
{
    return localizedOrEmpty(this->texts().longDescriptionKey);
}

template <class KindBase>
QVBehavior* QVCoreBehaviorFactory<KindBase>::createBehaviorInstance(QVBehavior*)
{
    return nullptr;
}

template class QVCoreFactory<QVFactory>;
template class QVCoreFactory<QVSceneNodeFactory>;
template class QVCoreFactory<QVBehaviorFactory>;
template class QVCoreFactory<QVChannelBehaviorFactory>;
template class QVCoreFactory<QVEffectFactory>;
template class QVCoreFactory<QVStyleFactory>;
template class QVCoreFactory<QVMaterialFactory>;
template class QVCoreBehaviorFactory<QVBehaviorFactory>;
template class QVCoreBehaviorFactory<QVChannelBehaviorFactory>;
