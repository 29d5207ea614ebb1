#include <Talvex/UI/QVViewRectCache.h>

#include <ui/Painter.h>
#include <ui/View.h>

QVViewRectCache::QVViewRectCache(ui::View* view) : _view(view) {}

QVViewRectCache::~QVViewRectCache() = default;

bool QVViewRectCache::cacheRect(const ui::Rect& rect, const Drawer& /*draw*/)
{
    _savedImageIsValid = false;
    _viewRect = rect;
    return false;
}

bool QVViewRectCache::restore(ui::Painter& /*painter*/) { return false; }
