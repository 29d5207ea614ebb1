#pragma once

#include "BHFactoryTable.h"

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/Behaviors/QVBehavior.h>

#include <string>
#include <type_traits>
#include <typeinfo>

/// The texts of one row, kept for the factory's life.
class BHFactoryTexts {
protected:
    explicit BHFactoryTexts(const BHFactoryRow& row)
        : _longKey(std::string(row.descriptionKey) + " Desc"),
          _categoryKey(std::string(row.englishCategory) + " Behavior Category")
    {
        _texts.descriptionKey = row.descriptionKey;
        _texts.longDescriptionKey = _longKey.c_str();
        _texts.categoryKey = _categoryKey.c_str();
        _texts.englishCategory = row.englishCategory;
        if (row.icons) {
            _texts.iconName = "M_LayersList_ObjectIconColor-Behavior";
            _texts.iconNameBW = "M_LayersList_ObjectIconGrey-Behavior";
            _texts.iconID = 10;
        }
    }
    const QVCoreFactoryTexts& texts() const { return _texts; }

private:
    std::string _longKey;
    std::string _categoryKey;
    QVCoreFactoryTexts _texts;
};

/// The factory of every behaviour row of the bundle: creates behaviours of
/// class X with X's constructor (factory, name, object ID), copies them with
/// X's copy constructor (source, copy flags), and answers the row's texts
/// (made by Orvane, version 1.0, looked up in the framework's tables).
/// Finish: whether a new behaviour gets finishInitializing (never a copy;
/// never the simulation rows, whose behaviours are complete once built).
template <class X, class KindBase, bool Finish>
class BHBehaviorFactory : private BHFactoryTexts, public QVCoreBehaviorFactory<KindBase> {
public:
    explicit BHBehaviorFactory(const BHFactoryRow& row)
        : BHBehaviorFactory(row, std::is_same<KindBase, QVChannelBehaviorFactory>{})
    {
    }
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override
    {
        auto* made = new X(this, name, objectID);
        if constexpr (Finish)
            made->finishInitializing();
        return made;
    }
    /// The source must be an X (std::bad_cast otherwise).
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        if (!source)
            return nullptr;
        return new X(dynamic_cast<X&>(*source), copyFlags);
    }

private:
    // A channel behaviour's factory serves any node; the others name the
    // class of node that takes their behaviours.
    BHBehaviorFactory(const BHFactoryRow& row, std::true_type)
        : BHFactoryTexts(row),
          QVCoreBehaviorFactory<KindBase>(BHFactoryTexts::texts(), row.classID, row.parentID, row.flags)
    {
    }
    BHBehaviorFactory(const BHFactoryRow& row, std::false_type)
        : BHFactoryTexts(row), QVCoreBehaviorFactory<KindBase>(BHFactoryTexts::texts(), row.classID, row.parentID,
                                                               row.flags, row.appliesTo)
    {
    }
};
