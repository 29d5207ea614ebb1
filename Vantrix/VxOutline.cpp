#include <Vantrix/VxOutline.h>

#include <kernwell/KWException.h>

#include <rasterine/GL.h>

#include <ostream>

namespace {

template <class T>
void append(KWArray<T>& array, const T& value)
{
    const int n = array.count();
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(8, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

template <class T>
void erase(KWArray<T>& array, int position)
{
    const int n = array.count();
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(n))
        KWArray_base::badIndex(position, n);
    for (int i = position; i + 1 < n; ++i)
        array[i] = array[i + 1];
    array.resize(n - 1, array.capacity());
}

template <class T>
void eraseValue(KWArray<T>& array, const T& value)
{
    for (int i = array.count() - 1; i >= 0; --i)
        if (array[i] == value)
            erase(array, i);
}

// Gives every edge reached from `from` by next links, and by prev links,
// the loop (stopping where the walk comes round).
void assignChain(VxEdge* from, VxLoop* loop)
{
    from->setLoop(loop);
    for (VxEdge* e = from->nextEdge(); e && e != from; e = e->nextEdge())
        e->setLoop(loop);
    for (VxEdge* e = from->prevEdge(); e && e != from && e->loop() != loop; e = e->prevEdge())
        e->setLoop(loop);
}

} // namespace

VxIndexOperator::~VxIndexOperator() = default;

void IndexDeleteOperator::operator()(int& index)
{
    if (index >= _deleted)
        --index;
}

void IndexMergeOperator::operator()(int& index)
{
    if (index == _from) {
        index = _to > _from ? _to - 1 : _to;
        changed = true;
    } else if (index > _from) {
        --index;
        changed = true;
    }
}

// ---------------------------------------------------------------- edges

VxEdge::~VxEdge() = default;

KWVector2<double>& VxEdge::start() const { return _outline->points[_start]; }
KWVector2<double>& VxEdge::end() const { return _outline->points[_end]; }

VxEdge* VxEdge::findPrevEdge() const { return _outline ? _outline->getEdgeWithEnd(_start) : nullptr; }
VxEdge* VxEdge::findNextEdge() const { return _outline ? _outline->getEdgeWithStart(_end) : nullptr; }

bool VxEdge::usesPoint(int index) const { return index == startIndex() || index == endIndex(); }

KWVector2<double> VxEdge::tangent(double t) const
{
    KWVector2<double> d = deriv(t);
    const double len = d.length();
    if (len != 0)
        d /= len;
    return d;
}

VxEdge* VxEdge::setNext(VxEdge* e)
{
    VxEdge* old = _next;
    if (old == e)
        return old;
    if (old)
        old->_prev = nullptr;
    _next = e;
    if (e)
        e->_prev = this;
    return old;
}

VxEdge* VxEdge::setPrev(VxEdge* e)
{
    VxEdge* old = _prev;
    if (old == e)
        return old;
    if (old)
        old->_next = nullptr;
    _prev = e;
    if (e)
        e->_next = this;
    return old;
}

void VxEdge::spliceNext(VxEdge* e)
{
    if (!e->_outline && _outline) {
        e->_outline = _outline;
        append(_outline->edges, e);
    }
    e->_loop = _loop;
    VxEdge* old = _next;
    if (old) {
        old->_prev = nullptr;
        e->setNext(old);
    }
    _next = nullptr;
    setNext(e);
}

void VxEdge::splicePrev(VxEdge* e)
{
    if (!e->_outline && _outline) {
        e->_outline = _outline;
        append(_outline->edges, e);
    }
    e->_loop = _loop;
    VxEdge* old = _prev;
    if (old) {
        old->_next = nullptr;
        e->setPrev(old);
    }
    _prev = nullptr;
    setPrev(e);
}

KWVector2<double> VxLineEdge::point(int p) const
{
    if (p == 0)
        return start();
    if (p == 1)
        return end();
    throw KWIllegalArgumentException("VxLineEdge::point(int p)");
}

int VxLineEdge::pointIndex(int p) const
{
    if (p == 0)
        return _start;
    if (p == 1)
        return _end;
    throw KWIllegalArgumentException("VxLineEdge::pointIndex(int p)");
}

KWVector2<double> VxLineEdge::interpolate(double t) const { return start() * (1 - t) + end() * t; }
KWVector2<double> VxLineEdge::deriv(double) const { return end() - start(); }

void VxLineEdge::draw() const
{
    Rasterine::GL gl;
    const KWVector2<double> a = start(), b = end();
    gl.vertex2d(a.x, a.y);
    gl.vertex2d(b.x, b.y);
}

void VxLineEdge::print(std::ostream& out) const
{
    const KWVector2<double> a = start(), b = end();
    out << "line(" << _start << " [" << a.x << "," << a.y << "]," << _end << " [" << b.x << "," << b.y << "])";
}

void VxLineEdge::visitPointIndices(VxIndexOperator& op)
{
    op(_start);
    op(_end);
}

KWVector2<double> VxQuadEdge::point(int p) const
{
    if (p == 0)
        return start();
    if (p == 1)
        return _outline->points[_control];
    if (p == 2)
        return end();
    throw KWIllegalArgumentException("VxQuadEdge::point(int p)");
}

int VxQuadEdge::pointIndex(int p) const
{
    if (p == 0)
        return _start;
    if (p == 1)
        return _control;
    if (p == 2)
        return _end;
    throw KWIllegalArgumentException("VxQuadEdge::pointIndex(int p)");
}

bool VxQuadEdge::usesPoint(int index) const { return VxEdge::usesPoint(index) || index == _control; }

KWVector2<double> VxQuadEdge::interpolate(double t) const
{
    const double s = 1 - t;
    return start() * (s * s) + point(1) * (2 * s * t) + end() * (t * t);
}

KWVector2<double> VxQuadEdge::deriv(double t) const
{
    const KWVector2<double> c = point(1);
    return (c - start()) * (2 * (1 - t)) + (end() - c) * (2 * t);
}

void VxQuadEdge::draw() const
{
    Rasterine::GL gl;
    for (int i = 0; i <= 40; ++i) {
        const KWVector2<double> p = interpolate(i * 0.025);
        gl.vertex2d(p.x, p.y);
    }
}

void VxQuadEdge::print(std::ostream& out) const
{
    const KWVector2<double> a = start(), c = point(1), b = end();
    out << "quad(" << _start << " [" << a.x << "," << a.y << "]," << _control << " [" << c.x << "," << c.y << "],"
        << _end << " [" << b.x << "," << b.y << "])";
}

void VxQuadEdge::visitPointIndices(VxIndexOperator& op)
{
    op(_start);
    op(_end);
    op(_control);
}

// ---------------------------------------------------------------- handles

VxEdge* VxEdgePtr::operator->() const
{
    if (!_edge)
        throw KWNullPointerException(true);
    return _edge;
}

VxEdge& VxEdgePtr::operator*() const { return *operator->(); }

int sharedPoint(const VxEdgePtr& a, const VxEdgePtr& b)
{
    if (a->startIndex() == b->startIndex() || a->startIndex() == b->endIndex())
        return a->startIndex();
    if (a->endIndex() == b->startIndex() || a->endIndex() == b->endIndex())
        return a->endIndex();
    return -1;
}

VxEdge* VxLoopPtr::edge() const
{
    VxEdge* head = _loop->head;
    if (!head || _loop->closed)
        return head;
    VxEdge* e = head;
    while (e->prevEdge() && e->prevEdge() != head)
        e = e->prevEdge();
    return e;
}

void VxLoopPtr::checkClosed() const
{
    VxEdge* head = _loop->head;
    if (!head) {
        _loop->closed = false;
        return;
    }
    VxEdgePtr slow(head), fast(head);
    for (;;) {
        for (int step = 0; step < 2; ++step) {
            fast = VxEdgePtr(fast->nextEdge());
            if (!fast) {
                _loop->closed = false;
                return;
            }
            if (fast.get() == head || fast == slow) {
                _loop->closed = true;
                return;
            }
        }
        slow = VxEdgePtr(slow->nextEdge());
    }
}

KWRect<double> VxLoopPtr::bounds() const
{
    KWRect<double> r(0, 0, -1, -1);
    VxEdge* first = edge();
    VxEdgePtr e(first);
    do {
        for (int i = 0; i < e->numPoints(); ++i)
            r |= e->point(i);
        e = VxEdgePtr(e->nextEdge());
    } while (e.get() != first);
    return r;
}

void VxLoopPtr::setParent(const VxLoopPtr& parent) const
{
    if (!parent) {
        _loop->depth = 0;
        _loop->parent = nullptr;
        return;
    }
    _loop->depth = parent->depth + 1;
    VxLoop* slow = parent.get();
    VxLoop* fast = parent.get();
    for (;;) {
        fast = fast->parent;
        if (!fast)
            break;
        if (fast == slow)
            throw KWException("VxLoopPtr::setParent: circular");
        fast = fast->parent;
        if (!fast)
            break;
        if (fast == slow)
            throw KWException("VxLoopPtr::setParent: circular");
        slow = slow->parent;
    }
    append(parent->children, _loop);
    _loop->parent = parent.get();
}

// ---------------------------------------------------------------- outline

VxOutline::~VxOutline()
{
    for (VxEdge* e : edges)
        delete e;
    for (VxLoop* l : loops)
        delete l;
}

int VxOutline::addPoint(const KWVector2<double>& p)
{
    append(points, p);
    return points.count() - 1;
}

int VxOutline::addLine(int start, int end) { return insertEdgeRef(new VxLineEdge(this, start, end)); }

int VxOutline::addQuad(int start, int control, int end)
{
    return insertEdgeRef(new VxQuadEdge(this, start, control, end));
}

VxLoop* VxOutline::newLoop(VxEdge* head)
{
    VxLoop* loop = new VxLoop;
    loop->outline = this;
    loop->head = head;
    append(loops, loop);
    return loop;
}

int VxOutline::insertEdgeRef(VxEdge* edge)
{
    if (!edge->_outline)
        edge->_outline = this;
    VxEdge* next = getEdgeWithStart(edge->endIndex());
    edge->_next = next;
    if (next)
        next->_prev = edge;
    VxEdge* prev = getEdgeWithEnd(edge->startIndex());
    edge->_prev = prev;
    if (prev) {
        prev->_next = edge;
        edge->_loop = prev->_loop;
        if (next && next->_loop == prev->_loop) {
            if (edge->_loop)
                edge->_loop->closed = true;
        } else if (next && next->_loop && next->_loop != edge->_loop && edge->_loop) {
            // The edge joins two chains: the successor's chain moves into the
            // predecessor's loop and its own loop record goes.
            VxLoop* gone = next->_loop;
            for (VxEdge* e = next; e && e != edge; e = e->_next)
                e->_loop = edge->_loop;
            deleteLoop(gone);
            delete gone;
        }
    }
    if (!prev)
        edge->_loop = next ? next->_loop : nullptr;
    if (!edge->_loop)
        assignChain(edge, newLoop(edge));
    append(edges, edge);
    return edges.count() - 1;
}

VxEdge* VxOutline::getEdgeWithStart(int index, int* position) const
{
    VxEdge* found = nullptr;
    int matches = 0;
    for (int i = 0; i < edges.count(); ++i) {
        if (edges[i]->startIndex() != index)
            continue;
        if (matches++ == 0) {
            found = edges[i];
            if (position)
                *position = i;
        }
    }
    return matches == 1 ? found : nullptr;
}

VxEdge* VxOutline::getEdgeWithEnd(int index) const
{
    VxEdge* found = nullptr;
    int matches = 0;
    for (VxEdge* e : edges)
        if (e->endIndex() == index && matches++ == 0)
            found = e;
    return matches == 1 ? found : nullptr;
}

void VxOutline::getEdgesForPoint(int index, KWArray<VxEdgePtr>& out) const
{
    out.resize(0, out.capacity());
    for (VxEdge* e : edges)
        if (e->startIndex() == index || e->endIndex() == index)
            append(out, VxEdgePtr(e));
}

bool VxOutline::bbox(KWRect<double>& rect) const
{
    if (points.count() == 0)
        return false;
    rect.width = -1;
    rect.height = -1;
    for (const KWVector2<double>& p : points)
        rect |= p;
    return true;
}

void VxOutline::deleteEdge(int position)
{
    VxEdge* edge = edges[position];
    VxEdge* next = edge->_next;
    VxEdge* prev = edge->_prev;
    if (next)
        next->_prev = nullptr;
    if (prev)
        prev->_next = nullptr;
    if (VxLoop* loop = edge->_loop) {
        if (loop->head == edge)
            loop->head = next ? next : prev;
        if (!loop->closed && next && prev) {
            VxLoop* later = newLoop(next);
            for (VxEdge* e = next; e; e = e->_next)
                e->_loop = later;
            // The earlier part stays with the old loop, also when its head
            // was the deleted edge or lay in the later part.
            if (loop->head && loop->head->_loop == later)
                loop->head = prev;
        }
        loop->closed = false;
        if (!loop->head) {
            deleteLoop(loop);
            delete loop;
        }
    }
    delete edge;
    erase(edges, position);
}

void VxOutline::deletePoint(int index)
{
    for (int i = 0; i < edges.count();) {
        if (edges[i]->usesPoint(index))
            deleteEdge(i);
        else
            ++i;
    }
    erase(points, index);
    IndexDeleteOperator op(index);
    for (VxEdge* e : edges)
        e->visitPointIndices(op);
}

int VxOutline::mergePoint(int from, int to)
{
    for (int i = 0; i < edges.count(); ++i) {
        VxEdge* e = edges[i];
        IndexMergeOperator op(from, to);
        e->visitPointIndices(op);
        if (!op.changed)
            continue;
        if (VxEdge* next = getEdgeWithStart(e->endIndex()); next && next != e->_next)
            e->setNext(next);
        if (VxEdge* prev = getEdgeWithEnd(e->startIndex()); prev && prev != e->_prev)
            e->setPrev(prev);
    }
    erase(points, from);
    for (VxLoop* loop : loops)
        VxLoopPtr(loop).checkClosed();
    return to > from ? to - 1 : to;
}

void VxOutline::deleteLoop(VxLoop* loop) { eraseValue(loops, loop); }

void VxOutline::findLoops()
{
    // The records are ours: free them and leave no edge pointing at one.
    for (VxEdge* e : edges)
        e->_loop = nullptr;
    for (VxLoop* l : loops)
        delete l;
    loops.resize(0, loops.capacity());
}
