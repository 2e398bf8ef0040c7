// Collections, display lists, clips, links and no-draw wrappers.
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "charts/graph_context.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"

namespace {

// ---- the collection ----

struct Collection {
    // Raised by append_child and set back to 0 by clear_children, so it matches the length of the
    // list as long as nodes are added and dropped through those two.
    int count;
    ListNode* head;
    // One shared position: append, next, prev and nth all move it, so two walks over the same
    // collection at once disturb each other. It is null when the collection is empty.
    ListNode* cursor;
};

// The cast is unchecked; o must be an object made with coll_func, or its data is read as the wrong
// struct.
Collection* collection_of(GraphObject* o) { return static_cast<Collection*>(o->data); }

// Gives obj_destroy the void* signature that remove_entire_list takes as its callback.
void destroy_child(void* child) { obj_destroy(static_cast<GraphObject*>(child)); }

// Destroys the children along with their nodes. Head and cursor are reset together because both
// pointed at nodes that are now gone; a cursor left behind would be followed by the next append.
void clear_children(Collection* c) {
    if (c->head) remove_entire_list(c->head, destroy_child);
    c->head = c->cursor = nullptr;
    c->count = 0;
}

// Takes the child pointer as it is, without a copy. The cursor ends on the new node, so coll_next
// right after an append returns null until coll_nth or coll_prev moves it back.
void append_child(Collection* c, GraphObject* child) {
    ListNode* node = make_list_node(child);
    if (!c->head) {
        c->head = node;
    } else {
        // Starting at the cursor makes a run of appends cheap, as it already rests on the tail. If
        // coll_prev has moved it back two nodes, the walk below takes two steps and still reaches
        // the same tail.
        ListNode* tail = c->cursor ? c->cursor : c->head;
        while (tail->next) tail = tail->next;
        tail->next = node;
        node->previous = tail;
    }
    ++c->count;
    c->cursor = node;
}

// Answers with the constructor itself rather than with a new object, so self is not used.
GraphWord coll_create(GraphObject*, const GraphWord*) { return constructor_word(&create_collection); }

// The children go first, then the struct that holds the list, then the object through which the
// struct was found.
GraphWord coll_destroy(GraphObject* self, const GraphWord*) {
    Collection* c = collection_of(self);
    clear_children(c);
    QLfree(c);
    free_object(self);
    return GraphWord();
}

// Drops the nodes and the collection but passes no destroy callback, so the children live on. This
// is the way to release a collection filled by coll_select, whose children still belong to another
// one.
GraphWord coll_free_container(GraphObject* self, const GraphWord*) {
    Collection* c = collection_of(self);
    if (c->head) remove_entire_list(c->head, nullptr);
    QLfree(c);
    free_object(self);
    return GraphWord();
}

// A deep copy: the children are copied in order. The position is not carried over; the copy's
// cursor rests on its last child.
GraphWord coll_copy(GraphObject* self, const GraphWord*) {
    GraphObject* copy = create_collection();
    Collection* target = collection_of(copy);
    for (ListNode* n = collection_of(self)->head; n; n = n->next)
        append_child(target, obj_copy(static_cast<GraphObject*>(n->data)));
    return GraphWord(copy);
}

GraphWord coll_dump(GraphObject* self, const GraphWord* a) {
    FILE* file = a[0].as<FILE>();
    fputs("( ", file);
    for (ListNode* n = collection_of(self)->head; n; n = n->next)
        send_message(static_cast<GraphObject*>(n->data), OBJ_DUMP, {file});
    fputs(" )\n", file);
    return GraphWord();
}

// The collection owns the child from here on, since coll_clear and coll_destroy destroy it.
GraphWord coll_add(GraphObject* self, const GraphWord* a) {
    append_child(collection_of(self), a[0].as<GraphObject>());
    return GraphWord();
}

GraphWord coll_clear(GraphObject* self, const GraphWord*) {
    clear_children(collection_of(self));
    return GraphWord();
}

// Moves first and then answers, so it never returns the child the cursor stood on before. At the
// end it returns null and leaves the cursor on the last child.
GraphWord coll_next(GraphObject* self, const GraphWord*) {
    Collection* c = collection_of(self);
    if (!c->cursor || !c->cursor->next) return GraphWord(nullptr);
    c->cursor = c->cursor->next;
    return GraphWord(c->cursor->data);
}

// Mirror of coll_next: at the first child it returns null and stays there.
GraphWord coll_prev(GraphObject* self, const GraphWord*) {
    Collection* c = collection_of(self);
    if (!c->cursor || !c->cursor->previous) return GraphWord(nullptr);
    c->cursor = c->cursor->previous;
    return GraphWord(c->cursor->data);
}

// The usual start of a walk, as it can put the cursor anywhere in the list. When step_in_list
// finds no node the cursor keeps its old place.
GraphWord coll_nth(GraphObject* self, const GraphWord* a) {
    Collection* c = collection_of(self);
    ListNode* node = step_in_list(c->head, static_cast<int>(a[0].i));
    if (!node) return GraphWord(nullptr);
    c->cursor = node;
    return GraphWord(node->data);
}

GraphWord coll_count(GraphObject* self, const GraphWord*) { return GraphWord(collection_of(self)->count); }

// The children whose box meets the box, added (not copied) to the given
// collection or a new one.
GraphWord coll_select(GraphObject* self, const GraphWord* a) {
    // The words are the target collection or null, the box, one word not read here, and the
    // matrix.
    GraphObject* selection = a[0].as<GraphObject>();
    for (ListNode* n = collection_of(self)->head; n; n = n->next) {
        GraphObject* child = static_cast<GraphObject*>(n->data);
        if (!obj_hit(child, a[1].as<BoundingBox>(), a[3].as<Matrix2D>())) continue;
        // Made at the first hit, so with no collection given and nothing hit the result is null
        // rather than an empty collection.
        if (!selection) selection = create_collection();
        // The child now sits in two collections. Sending OBJ_DESTROY to the selection would
        // destroy it under its owner; OBJ_FREE_CONTAINER does not.
        obj_add(selection, child);
    }
    return GraphWord(selection);
}

// Sends the message with the same arguments to every child.
GraphWord send_to_children(GraphObject* self, int message, const GraphWord* a) {
    // The next node is read after the child has handled the message, so a handler must not remove
    // its own node from this list.
    for (ListNode* n = container_children(self); n; n = n->next) {
        GraphObject* receiver = nullptr;
        // The method has to run on the receiver that the lookup reports, not on the child itself.
        // Looking it up here lets the argument array pass through as it stands, where send_message
        // takes a list of words.
        GraphMethod method = find_method(static_cast<GraphObject*>(n->data), message, &receiver);
        method(receiver, a);
    }
    return GraphWord();
}

GraphWord coll_view3d(GraphObject* self, const GraphWord* a) { return send_to_children(self, OBJ_VIEW3D, a); }

// Null means that the collection has no method of its own for the message; coll_func hands that on
// to dispatch_to.
GraphMethod coll_method(int message) {
    switch (message) {
    case OBJ_CREATE: return coll_create;
    case OBJ_DESTROY: return coll_destroy;
    case OBJ_FREE_CONTAINER: return coll_free_container;
    case OBJ_COPY: return coll_copy;
    case OBJ_DUMP: return coll_dump;
    case OBJ_ADD: return coll_add;
    case OBJ_CLEAR: return coll_clear;
    case OBJ_NEXT: return coll_next;
    case OBJ_PREV: return coll_prev;
    case OBJ_NTH: return coll_nth;
    case OBJ_COUNT: return coll_count;
    case OBJ_SELECT: return coll_select;
    case OBJ_VIEW3D: return coll_view3d;
    default: return nullptr;
    }
}

// ---- what display lists, clips and links share ----

// The cached box mapped by the matrix meets the clip box.
int cached_box_hits(const BoundingBox* cached, const BoundingBox* box, const Matrix2D* m) {
    // The cached box is in the parent's coordinates, so callers pass the parent's matrix and not
    // one composed with their own. The answer is as old as the last OBJ_BBOX: after a change the
    // object must be measured again before it is drawn or hit-tested.
    BoundingBox r;
    init_empty_box(&r);
    transform_box(m, cached, &r);
    return boxes_overlap(&r, box);
}

// The arguments of a drawing message with the first (the matrix) replaced.
struct Arguments {
    // Eight words are copied whatever the message uses, so the sender's array must have eight
    // readable words. The copy leaves the sender's array unchanged for the siblings that still
    // have to be drawn with it.
    GraphWord words[8];
    // Keeps the address of the matrix, not its values, so the matrix must outlive the drawing
    // call.
    Arguments(const GraphWord* a, const Matrix2D* m) {
        for (int i = 0; i < 8; ++i) words[i] = a[i];
        words[0] = GraphWord(m);
    }
};

// OBJ_BBOX grows the box it is given instead of replacing it, so the box has to start empty to
// hold this object alone. The answer is in the coordinates around the object; the device matrix is
// passed along for the measuring but not applied to the result.
BoundingBox measured(GraphObject* o, const Matrix2D* device) {
    BoundingBox box;
    init_empty_box(&box);
    obj_bbox(o, &box, device);
    return box;
}

// ---- the display list ----

struct DisplayList {
    BoundingBox box;  // cached by the last message 13, in the parent's coordinates
    Matrix2D matrix;  // own coordinates to the parent's
};

DisplayList* display_list_of(GraphObject* o) { return static_cast<DisplayList*>(o->data); }

GraphWord displist_create(GraphObject*, const GraphWord*) { return constructor_word(&create_display_list); }

GraphWord displist_destroy(GraphObject* self, const GraphWord*) {
    QLfree(self->data);
    free_object(self);
    return GraphWord();
}

// The cached box and the matrix are copied by value, while the base collection is copied with its
// children, so the two lists share nothing that either would destroy.
GraphWord displist_copy(GraphObject* self, const GraphWord*) {
    DisplayList* data = static_cast<DisplayList*>(QLmalloc(sizeof(DisplayList)));
    *data = *display_list_of(self);
    return GraphWord(create_object(obj_copy(self->base), data, displist_func));
}

// The new matrix is applied after the present one. The children are not touched, and the cached
// box keeps its old values until the next OBJ_BBOX.
GraphWord displist_transform(GraphObject* self, const GraphWord* a) {
    DisplayList* d = display_list_of(self);
    compose_matrices(&d->matrix, a[0].as<Matrix2D>(), &d->matrix);
    return GraphWord();
}

GraphWord displist_bbox(GraphObject* self, const GraphWord* a) {
    DisplayList* d = display_list_of(self);
    // Emptied before measuring, or the list could never shrink when a child is removed or gets
    // smaller.
    init_empty_box(&d->box);
    Matrix2D composite;
    // The children need the full way from their coordinates to the device to measure themselves,
    // hence the composite.
    compose_matrices(&d->matrix, a[1].as<Matrix2D>(), &composite);
    for (ListNode* n = container_children(self); n; n = n->next) {
        BoundingBox k = measured(static_cast<GraphObject*>(n->data), &composite);
        // The child's box comes back in the list's own coordinates and is moved to the parent's
        // here. With a matrix that shifts x by 10, a child spanning 0 to 2 is cached as 10 to 12.
        transform_box(&d->matrix, &k, &k);
        union_boxes(&k, &d->box, &d->box);
    }
    BoundingBox* box = a[0].as<BoundingBox>();
    // The caller's box is widened, not overwritten, so one box can gather several objects in turn.
    union_boxes(&d->box, box, box);
    return GraphWord();
}

// Tests the cached box as a whole and does not look at single children.
GraphWord displist_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(cached_box_hits(&display_list_of(self)->box, a[0].as<BoundingBox>(), a[1].as<Matrix2D>()));
}

// Messages 25, 31 and 32: the children draw with the composite matrix; on X
// only when the cached box meets the clip box.
GraphWord displist_draw(GraphObject* self, const GraphWord* a, int message) {
    DisplayList* d = display_list_of(self);
    // The test is limited to X because word 4 is the clip box in that message alone; for
    // OBJ_DRAW_OUTPUT the same word is the print job, as clip_draw_output reads it. It uses the
    // parent's matrix, since the cached box already includes the list's own.
    if (message == OBJ_DRAW_X && !cached_box_hits(&d->box, a[4].as<BoundingBox>(), a[0].as<Matrix2D>()))
        return GraphWord();
    Matrix2D composite;
    compose_matrices(&d->matrix, a[0].as<Matrix2D>(), &composite);
    // The composite and the arguments live on this stack frame, which lasts until the last child
    // has drawn.
    Arguments arguments(a, &composite);
    return send_to_children(self, message, arguments.words);
}

// A method is called without its message number, so this wrapper and the next ones supply it to
// the shared code.
GraphWord displist_draw_x(GraphObject* self, const GraphWord* a) { return displist_draw(self, a, OBJ_DRAW_X); }
GraphWord displist_draw_output(GraphObject* self, const GraphWord* a) {
    return displist_draw(self, a, OBJ_DRAW_OUTPUT);
}
GraphWord displist_idraw(GraphObject* self, const GraphWord* a) { return displist_draw(self, a, OBJ_IDRAW); }
// Passes the words on unchanged; unlike drawing, no matrix is composed.
GraphWord displist_collect(GraphObject* self, const GraphWord* a) { return send_to_children(self, OBJ_COLLECT, a); }

// OBJ_ADD, OBJ_DUMP and OBJ_VIEW3D are absent because the base collection has them. The receiver
// is then that collection, which those methods need, as they read its data as a Collection.
GraphMethod displist_method(int message) {
    switch (message) {
    case OBJ_CREATE: return displist_create;
    case OBJ_DESTROY: return displist_destroy;
    case OBJ_COPY: return displist_copy;
    case OBJ_TRANSFORM: return displist_transform;
    case OBJ_BBOX: return displist_bbox;
    case OBJ_DRAW_X: return displist_draw_x;
    case OBJ_DRAW_OUTPUT: return displist_draw_output;
    case OBJ_IDRAW: return displist_idraw;
    case OBJ_COLLECT: return displist_collect;
    case OBJ_HIT: return displist_hit;
    default: return nullptr;
    }
}

// ---- the clip ----

struct Clip {
    BoundingBox box;  // the clip shape's box met with the content's, as last measured
    // Owned by the clip: destroyed in clip_destroy and copied in clip_copy. The content is not
    // kept here, as it is the object's base.
    GraphObject* shape;
};

Clip* clip_of(GraphObject* o) { return static_cast<Clip*>(o->data); }

GraphWord clip_create(GraphObject*, const GraphWord*) { return constructor_word(&create_clip); }

GraphWord clip_destroy(GraphObject* self, const GraphWord*) {
    obj_destroy(clip_of(self)->shape);
    QLfree(self->data);
    free_object(self);
    return GraphWord();
}

// The memory from QLmalloc is raw, so both fields must be set. The shape is copied because each
// clip destroys its own.
GraphWord clip_copy(GraphObject* self, const GraphWord*) {
    Clip* data = static_cast<Clip*>(QLmalloc(sizeof(Clip)));
    data->box = clip_of(self)->box;
    data->shape = obj_copy(clip_of(self)->shape);
    return GraphWord(create_object(obj_copy(self->base), data, clip_func));
}

GraphWord clip_dump(GraphObject* self, const GraphWord* a) {
    FILE* file = a[0].as<FILE>();
    fputs("( CLIP ", file);
    send_message(clip_of(self)->shape, OBJ_DUMP, {file});
    send_message(self->base, OBJ_DUMP, {file});
    fputs(" )\n", file);
    return GraphWord();
}

// A clip has no matrix of its own, so the change goes into the shape, the content and the cached
// box. Leaving one out would shift the clip against what it clips.
GraphWord clip_transform(GraphObject* self, const GraphWord* a) {
    Clip* c = clip_of(self);
    obj_transform(c->shape, a[0].as<Matrix2D>());
    obj_transform(self->base, a[0].as<Matrix2D>());
    transform_box(a[0].as<Matrix2D>(), &c->box, &c->box);
    return GraphWord();
}

GraphWord clip_bbox(GraphObject* self, const GraphWord* a) {
    Clip* c = clip_of(self);
    const Matrix2D* device = a[1].as<Matrix2D>();
    const BoundingBox s = measured(c->shape, device);
    const BoundingBox t = measured(self->base, device);
    // What shows is at most the overlap: a shape spanning 0 to 10 in x and content spanning 5 to
    // 20 give 5 to 10. Content outside the shape therefore does not widen the caller's box.
    intersect_boxes(&s, &t, &c->box);
    BoundingBox* box = a[0].as<BoundingBox>();
    union_boxes(&c->box, box, box);
    return GraphWord();
}

GraphWord clip_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(cached_box_hits(&clip_of(self)->box, a[0].as<BoundingBox>(), a[1].as<Matrix2D>()));
}

// The clip region in device units: the shape's box under the matrix.
BoundingBox clip_region(GraphObject* self, const Matrix2D* m) {
    // Two steps: the shape is measured in the clip's coordinates, with the matrix only informing
    // the measuring, and the result is then mapped to the device.
    BoundingBox r = measured(clip_of(self)->shape, m);
    transform_box(m, &r, &r);
    return r;
}

// One private GC per depth of clips inside clips, each clipped to its
// region met with the regions of the clips around it.
struct ClipGc {
    GC gc;
    // Already narrowed by the clips further out, so a nested clip has to look only one level up.
    XRectangle rectangle;
};
// Grows to the deepest nesting met so far and keeps its entries, so later draws use the same GCs
// again.
std::vector<ClipGc> g_clip_gcs;
// The slot that the next clip to draw will use; 0 when no clip is being drawn.
size_t g_clip_depth = 0;

GraphWord clip_draw_x(GraphObject* self, const GraphWord* a) {
    const Matrix2D* m = a[0].as<Matrix2D>();
    // Leaves before the depth or a GC is touched, so a clip out of view has nothing to undo.
    if (!cached_box_hits(&clip_of(self)->box, a[4].as<BoundingBox>(), m)) return GraphWord();
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    GC caller = static_cast<GC>(a[3].p);
    // The clip around this one has already made its own slot, so at most one entry is missing
    // here.
    if (g_clip_gcs.size() <= g_clip_depth) g_clip_gcs.push_back({XCreateGC(display, drawable, 0, nullptr), {}});
    // Valid only until the content is drawn: a nested clip may push_back and move the vector's
    // entries. That is why the GC is handed down by value and this reference is not used after the
    // call.
    ClipGc& own = g_clip_gcs[g_clip_depth];
    // The mask has a bit for each GC component: GCLastBit is 22, so the shift by 23 less 1 sets
    // bits 0 to 22. Colours, line style and font come from the caller's GC, which itself is never
    // changed and needs no restoring.
    XCopyGC(display, caller, (1UL << (GCLastBit + 1)) - 1, own.gc);
    const BoundingBox r = clip_region(self, m);
    int x1 = x_coordinate(r.minimum.x), y1 = x_coordinate(r.minimum.y);
    int x2 = x_coordinate(r.maximum.x), y2 = x_coordinate(r.maximum.y);
    // An empty region becomes a rectangle without extent, which lets nothing through.
    if (!r.valid) x2 = x1, y2 = y1;
    // XSetClipRectangles replaces the clip copied from the caller's GC, so the outer region has to
    // be worked in by hand. An outer rectangle at 10 with width 50 ends at 60; an inner region of
    // 40 to 100 is cut to 40 to 60.
    if (g_clip_depth > 0) {
        const XRectangle& outer = g_clip_gcs[g_clip_depth - 1].rectangle;
        x1 = std::max(x1, static_cast<int>(outer.x));
        y1 = std::max(y1, static_cast<int>(outer.y));
        x2 = std::min(x2, outer.x + static_cast<int>(outer.width));
        y2 = std::min(y2, outer.y + static_cast<int>(outer.height));
    }
    own.rectangle.x = static_cast<short>(x1);
    own.rectangle.y = static_cast<short>(y1);
    // Regions that do not meet give x2 below x1, and the difference would wrap in an unsigned
    // field: 60 - 70 would become 65526. Such a case is held at 0.
    own.rectangle.width = static_cast<unsigned short>(x2 > x1 ? x2 - x1 : 0);
    own.rectangle.height = static_cast<unsigned short>(y2 > y1 ? y2 - y1 : 0);
    XSetClipRectangles(display, own.gc, 0, 0, &own.rectangle, 1, Unsorted);
    GraphWord words[8];
    for (int i = 0; i < 8; ++i) words[i] = a[i];
    // The content draws with the private GC. The matrix word stays as it came, since a clip adds
    // no matrix.
    words[3] = GraphWord(own.gc);
    // Raised only around the content's drawing, so that a clip inside takes the next slot and
    // finds this one's rectangle as its outer one. The decrement below must be reached on every
    // way out.
    ++g_clip_depth;
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(self->base, OBJ_DRAW_X, &receiver);
    method(receiver, words);
    --g_clip_depth;
    return GraphWord();
}

GraphWord clip_draw_output(GraphObject* self, const GraphWord* a) {
    // For output, word 4 is the print job, not a clip box as on X.
    PrintJob* job = a[4].as<PrintJob>();
    GraphicsContext* context = job ? job->context : nullptr;
    const BoundingBox r = clip_region(self, a[0].as<Matrix2D>());
    OutputClip kept;
    // The present clip is saved before it is narrowed and put back after the content, so clips
    // inside clips narrow step by step and siblings drawn later get the old clip again.
    copy_output_clip(&kept, context);
    // The y values change sign on the way to the output: a region from 2 to 5 is passed as -2 and
    // -5.
    if (r.valid) output_narrow_clip_rectangle(context, r.minimum.x, -r.minimum.y, r.maximum.x, -r.maximum.y);
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(self->base, OBJ_DRAW_OUTPUT, &receiver);
    method(receiver, a);
    output_restore_clip(context, kept.kind, kept.x1, kept.y1, kept.x2, kept.y2);
    return GraphWord();
}

// Starts the lookup at the base, passing over self's own method for the message. Clips and links
// both use it; a link's base is its linked object.
GraphWord to_base(GraphObject* self, int message, const GraphWord* a) {
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(self->base, message, &receiver);
    return method(receiver, a);
}

// The content gets the message as it came; the clip shape plays no part.
GraphWord clip_idraw(GraphObject* self, const GraphWord* a) { return to_base(self, OBJ_IDRAW, a); }
GraphWord clip_collect(GraphObject* self, const GraphWord* a) { return to_base(self, OBJ_COLLECT, a); }

GraphMethod clip_method(int message) {
    switch (message) {
    case OBJ_CREATE: return clip_create;
    case OBJ_DESTROY: return clip_destroy;
    case OBJ_COPY: return clip_copy;
    case OBJ_DUMP: return clip_dump;
    case OBJ_TRANSFORM: return clip_transform;
    case OBJ_BBOX: return clip_bbox;
    case OBJ_DRAW_X: return clip_draw_x;
    case OBJ_DRAW_OUTPUT: return clip_draw_output;
    case OBJ_IDRAW: return clip_idraw;
    case OBJ_COLLECT: return clip_collect;
    case OBJ_HIT: return clip_hit;
    default: return nullptr;
    }
}

// ---- the link ----

struct Link {
    BoundingBox box;  // linked object and attachments, as last measured
    // From the coordinates shared by the linked object and its attachments to the parent's.
    Matrix2D matrix;
    // The same pointer as self->base; create_link and link_copy set both from one object.
    GraphObject* linked;         // the base
    // This list and the two anchor lists run in parallel: the nth entries of all three belong
    // together. They are made together by the first attach, so one being null means that the
    // others are too.
    GraphObject* attachments;    // a display list, or null before the first attachment
    GraphObject* link_anchors;   // points at fractions of the linked object's box
    GraphObject* child_anchors;  // points at fractions of each attachment's box, with fixed bits
};

Link* link_of(GraphObject* o) { return static_cast<Link*>(o->data); }

// The dispatch function serves as the type tag; null counts as no link.
bool is_link(const GraphObject* o) { return o && o->dispatch == link_func; }

GraphWord link_create(GraphObject*, const GraphWord*) { return constructor_word(&create_link); }

// The linked object is not destroyed here; it is also self's base.
GraphWord link_destroy(GraphObject* self, const GraphWord*) {
    Link* l = link_of(self);
    if (l->attachments) obj_destroy(l->attachments);
    if (l->link_anchors) obj_destroy(l->link_anchors);
    if (l->child_anchors) obj_destroy(l->child_anchors);
    QLfree(l);
    free_object(self);
    return GraphWord();
}

// The plain struct copy brings the box and the matrix, and also pointers into the original. Each
// of the four must then be replaced by a copy, or both links would destroy the same attachments.
GraphWord link_copy(GraphObject* self, const GraphWord*) {
    const Link* l = link_of(self);
    Link* data = static_cast<Link*>(QLmalloc(sizeof(Link)));
    *data = *l;
    data->linked = obj_copy(l->linked);
    data->attachments = l->attachments ? obj_copy(l->attachments) : nullptr;
    data->link_anchors = l->link_anchors ? obj_copy(l->link_anchors) : nullptr;
    data->child_anchors = l->child_anchors ? obj_copy(l->child_anchors) : nullptr;
    return GraphWord(create_object(data->linked, data, link_func));
}

GraphWord link_dump(GraphObject* self, const GraphWord* a) {
    FILE* file = a[0].as<FILE>();
    const Link* l = link_of(self);
    fputs("( LINK ", file);
    print_matrix(&l->matrix, file);
    for (GraphObject* part : {l->linked, l->attachments, l->link_anchors, l->child_anchors})
        if (part) send_message(part, OBJ_DUMP, {file});
    fputs(" )\n", file);
    return GraphWord();
}

// One matrix carries the linked object and its attachments together, so their places against each
// other do not change. The cached box follows at the next OBJ_BBOX.
GraphWord link_transform(GraphObject* self, const GraphWord* a) {
    Link* l = link_of(self);
    compose_matrices(&l->matrix, a[0].as<Matrix2D>(), &l->matrix);
    return GraphWord();
}

// The translation that puts the anchor point of an attachment with box k
// onto the link anchor of the linked object's box b.
Matrix2D attachment_offset(const BoundingBox& b, const BoundingBox& k, const Vector3& anchor, const Vector3& child) {
    // Weighs the two edges: 0 is the minimum, 1 the maximum, and 1.1 lies a tenth of the width
    // beyond it. With b spanning 0 to 10 by 0 to 4, k spanning 0 to 6 by 0 to 2, anchor (1, 0.5)
    // and child (0, 0.5), the target is (10, 2), the child's point (0, 1) and the shift (10, 1).
    const float tx = anchor.x * b.maximum.x + (1 - anchor.x) * b.minimum.x;
    const float ty = anchor.y * b.maximum.y + (1 - anchor.y) * b.minimum.y;
    // A fixed axis takes the target itself as the child's point, so the shift along it is 0 and
    // the attachment keeps its own coordinate there.
    const float cx = child.flags & VECTOR_X_FIXED ? tx : child.x * k.maximum.x + (1 - child.x) * k.minimum.x;
    const float cy = child.flags & VECTOR_Y_FIXED ? ty : child.y * k.maximum.y + (1 - child.y) * k.minimum.y;
    Matrix2D t;
    set_translation_matrix(tx - cx, ty - cy, &t);
    return t;
}

// Visits every attachment with its box under the matrix and its offset.
template <typename Visit>
void for_each_attachment(const Link* l, const BoundingBox& linked_box, const Matrix2D* composite, Visit visit) {
    if (!l->attachments) return;
    // linked_box must have been measured with the same composite, or the offsets mix boxes of
    // different scales.
    ListNode* c = container_children(l->attachments);
    ListNode* a = container_children(l->link_anchors);
    ListNode* k = container_children(l->child_anchors);
    // Stops at the shortest list, so an attachment without both its anchors would be passed over.
    for (; c && a && k; c = c->next, a = a->next, k = k->next) {
        GraphObject* child = static_cast<GraphObject*>(c->data);
        const BoundingBox box = measured(child, composite);
        Vector3 anchor, child_anchor;
        init_vector(&anchor);
        init_vector(&child_anchor);
        obj_coords(static_cast<GraphObject*>(a->data), &anchor, composite);
        // Brings the fixed bits as well as the fractions; attachment_offset reads them from the
        // flags.
        obj_coords(static_cast<GraphObject*>(k->data), &child_anchor, composite);
        visit(child, box, attachment_offset(linked_box, box, anchor, child_anchor));
    }
}

GraphWord link_bbox(GraphObject* self, const GraphWord* a) {
    Link* l = link_of(self);
    init_empty_box(&l->box);
    // A link without a linked object keeps an empty box and adds nothing to the caller's.
    if (!l->linked) return GraphWord();
    Matrix2D composite;
    compose_matrices(&l->matrix, a[1].as<Matrix2D>(), &composite);
    const BoundingBox linked_box = measured(l->linked, &composite);
    union_boxes(&linked_box, &l->box, &l->box);
    // The box is taken by value because it is moved here. Offsets depend on the linked object's
    // box alone, so attachments do not push one another.
    for_each_attachment(l, linked_box, &composite, [&](GraphObject*, BoundingBox k, const Matrix2D& offset) {
        transform_box(&offset, &k, &k);
        union_boxes(&k, &l->box, &l->box);
    });
    // Done last: the boxes and offsets up to here are in the link's own coordinates, and the
    // cached box has to be in the parent's.
    transform_box(&l->matrix, &l->box, &l->box);
    BoundingBox* box = a[0].as<BoundingBox>();
    union_boxes(&l->box, box, box);
    return GraphWord();
}

GraphWord link_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(cached_box_hits(&link_of(self)->box, a[0].as<BoundingBox>(), a[1].as<Matrix2D>()));
}

GraphWord link_draw(GraphObject* self, const GraphWord* a, int message) {
    Link* l = link_of(self);
    const Matrix2D* m = a[0].as<Matrix2D>();
    // Same rule as for a display list: the cached box goes with the parent's matrix, and word 4 is
    // a clip box on X only.
    if (message == OBJ_DRAW_X && !cached_box_hits(&l->box, a[4].as<BoundingBox>(), m)) return GraphWord();
    Matrix2D composite;
    compose_matrices(&l->matrix, m, &composite);
    Arguments arguments(a, &composite);
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(l->linked, message, &receiver);
    // The linked object draws before its attachments, so they lie on top of it.
    method(receiver, arguments.words);
    if (!l->attachments) return GraphWord();
    // Measured afresh with the matrix of this drawing, so the places of the attachments suit the
    // device at hand and not the one last used for OBJ_BBOX.
    const BoundingBox linked_box = measured(l->linked, &composite);
    for_each_attachment(l, linked_box, &composite, [&](GraphObject* child, const BoundingBox&, const Matrix2D& offset) {
        Matrix2D placed;
        // The offset is in the link's own coordinates, so it is applied first and the composite
        // after it.
        compose_matrices(&offset, &composite, &placed);
        Arguments child_arguments(a, &placed);
        GraphObject* child_receiver = nullptr;
        GraphMethod child_method = find_method(child, message, &child_receiver);
        child_method(child_receiver, child_arguments.words);
    });
    return GraphWord();
}

GraphWord link_draw_x(GraphObject* self, const GraphWord* a) { return link_draw(self, a, OBJ_DRAW_X); }
GraphWord link_draw_output(GraphObject* self, const GraphWord* a) { return link_draw(self, a, OBJ_DRAW_OUTPUT); }
GraphWord link_idraw(GraphObject* self, const GraphWord* a) { return link_draw(self, a, OBJ_IDRAW); }

// The link owns the child afterwards. (x1, y1) is a fraction of the linked object's box and (x2,
// y2) of the child's; the two points are made to coincide. The cached box does not include the
// child until the next OBJ_BBOX.
void attach(GraphObject* self, GraphObject* child, double x1, double y1, double x2, int x_fixed, double y2,
            int y_fixed) {
    Link* l = link_of(self);
    if (!l->attachments) {
        l->attachments = create_display_list();
        l->link_anchors = create_point_list();
        l->child_anchors = create_point_list();
    }
    // The three adds must stay together to keep the lists parallel.
    obj_add(l->link_anchors, create_point(static_cast<float>(x1), static_cast<float>(y1), 0, 0));
    obj_add(l->child_anchors, create_point(static_cast<float>(x2), static_cast<float>(y2), x_fixed, y_fixed));
    obj_add(l->attachments, child);
}

// The fractions are read as doubles, so senders write 1.0 and not 1.
GraphWord link_attach(GraphObject* self, const GraphWord* a) {
    attach(self, a[0].as<GraphObject>(), a[1].d, a[2].d, a[3].d, 0, a[4].d, 0);
    return GraphWord();
}

// Each fixed flag is an integer that follows its own coordinate: words 3 and 4 are for x, words 5
// and 6 for y.
GraphWord link_attach_fixed(GraphObject* self, const GraphWord* a) {
    attach(self, a[0].as<GraphObject>(), a[1].d, a[2].d, a[3].d, a[4].i ? 1 : 0, a[5].d, a[6].i ? 1 : 0);
    return GraphWord();
}

// The box of the innermost object that is not a link.
GraphWord link_core_bbox(GraphObject* self, const GraphWord* a) {
    // Goes inward one link at a time: for a link around a link around a bar, the inner link gets
    // OBJ_CORE_BBOX and the bar gets OBJ_BBOX.
    GraphObject* linked = link_of(self)->linked;
    send_message(linked, is_link(linked) ? OBJ_CORE_BBOX : OBJ_BBOX, {a[0], a[1]});
    return GraphWord();
}

// Attaches beside the linked object proper: y1 is a fraction of the core
// box, re-expressed as a fraction of the whole box.
GraphWord link_attach_core(GraphObject* self, const GraphWord* a) {
    const Matrix2D* device = a[5].as<Matrix2D>();
    BoundingBox core, full;
    init_empty_box(&core);
    const GraphWord core_arguments[2] = {GraphWord(&core), GraphWord(device)};
    link_core_bbox(self, core_arguments);
    full = measured(self, device);
    double y1 = a[2].d;
    const double height = full.maximum.y - full.minimum.y;
    // With a whole box from 0 to 10 and a core from 4 to 10, a y1 of 0.5 is height 7 and becomes
    // 0.7. If either box is empty or the whole has no height, y1 stays as given, which also avoids
    // dividing by 0.
    if (core.valid && full.valid && height != 0.0)
        y1 = (core.minimum.y + (core.maximum.y - core.minimum.y) * y1 - full.minimum.y) / height;
    attach(self, a[0].as<GraphObject>(), a[1].d, y1, a[3].d, 0, a[4].d, 0);
    return GraphWord();
}

GraphWord link_collect(GraphObject* self, const GraphWord* a) {
    Link* l = link_of(self);
    // The linked object comes first and then the attachments, in the order in which link_draw
    // draws them.
    to_base(self, OBJ_COLLECT, a);
    if (l->attachments) send_to_children(l->attachments, OBJ_COLLECT, a);
    return GraphWord();
}

GraphWord link_view3d(GraphObject* self, const GraphWord* a) {
    Link* l = link_of(self);
    to_base(self, OBJ_VIEW3D, a);
    if (l->attachments) {
        GraphObject* receiver = nullptr;
        // Display lists have no OBJ_VIEW3D method of their own, so this ends in their collection,
        // which passes it to the attachments. The anchor points are not told.
        GraphMethod method = find_method(l->attachments, OBJ_VIEW3D, &receiver);
        method(receiver, a);
    }
    return GraphWord();
}

GraphWord link_is_link(GraphObject*, const GraphWord*) { return GraphWord(1); }

GraphMethod link_method(int message) {
    switch (message) {
    case OBJ_CREATE: return link_create;
    case OBJ_DESTROY: return link_destroy;
    case OBJ_COPY: return link_copy;
    case OBJ_DUMP: return link_dump;
    case OBJ_TRANSFORM: return link_transform;
    case OBJ_BBOX: return link_bbox;
    case OBJ_DRAW_X: return link_draw_x;
    case OBJ_DRAW_OUTPUT: return link_draw_output;
    case OBJ_IDRAW: return link_idraw;
    case OBJ_ATTACH: return link_attach;
    case OBJ_COLLECT: return link_collect;
    case OBJ_HIT: return link_hit;
    case OBJ_VIEW3D: return link_view3d;
    case OBJ_ATTACH_CORE: return link_attach_core;
    case OBJ_CORE_BBOX: return link_core_bbox;
    case OBJ_IS_LINK: return link_is_link;
    case OBJ_ATTACH_FIXED: return link_attach_fixed;
    default: return nullptr;
    }
}

// ---- the no-draw wrapper ----

GraphWord nodraw_create(GraphObject*, const GraphWord*) { return constructor_word(&create_nodraw); }
// The wrapper is created without data, so there is no struct to free.
GraphWord nodraw_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}
GraphWord nodraw_copy(GraphObject* self, const GraphWord*) { return GraphWord(create_nodraw(obj_copy(self->base))); }

// Stops the drawing messages with a method that does nothing. OBJ_BBOX is not among them, so the
// wrapped object can still be measured and keeps its space in a layout.
GraphMethod nodraw_method(int message) {
    switch (message) {
    case OBJ_CREATE: return nodraw_create;
    case OBJ_DESTROY: return nodraw_destroy;
    case OBJ_COPY: return nodraw_copy;
    case OBJ_DRAW_X:
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT: return nop_method;
    default: return nullptr;
    }
}

}  // namespace

GraphObject* create_collection() {
    Collection* data = static_cast<Collection*>(QLmalloc(sizeof(Collection)));
    *data = {0, nullptr, nullptr};
    // The null base ends the chain that container_children follows.
    return create_object(nullptr, data, coll_func);
}

GraphObject* create_display_list() {
    DisplayList* data = static_cast<DisplayList*>(QLmalloc(sizeof(DisplayList)));
    init_empty_box(&data->box);
    set_identity_matrix(&data->matrix);
    // The collection holding the children is the base, not part of the data; container_children
    // finds it there.
    return create_object(create_collection(), data, displist_func);
}

// Takes over both objects without copying them, and recolours the shape in place. The box stays
// empty until the first OBJ_BBOX, which therefore has to come before drawing on X.
GraphObject* create_clip(GraphObject* content, GraphObject* clip_shape) {
    Clip* data = static_cast<Clip*>(QLmalloc(sizeof(Clip)));
    init_empty_box(&data->box);
    data->shape = clip_shape;
    send_message(clip_shape, OBJ_SET_FILL_COLOUR, {current_graph_background()});
    send_message(clip_shape, OBJ_SET_PATTERN, {fill_pattern_by_index(1)});
    return create_object(content, data, clip_func);
}

// The object is stored twice, as linked and as base: drawing and measuring use the first, while
// messages passed to the base use the second. The two must stay the same.
GraphObject* create_link(GraphObject* object) {
    Link* data = static_cast<Link*>(QLmalloc(sizeof(Link)));
    init_empty_box(&data->box);
    set_identity_matrix(&data->matrix);
    data->linked = object;
    data->attachments = data->link_anchors = data->child_anchors = nullptr;
    return create_object(object, data, link_func);
}

GraphObject* create_nodraw(GraphObject* object) { return create_object(object, nullptr, nodraw_func); }

// A null object gets no method. The address of this function is also the type tag that
// container_children compares, so collections must be created with it and no other.
GraphMethod coll_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("coll_func", o, n, r, o ? coll_method(n) : nullptr);
}
GraphMethod displist_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("displist_func", o, n, r, o ? displist_method(n) : nullptr);
}
GraphMethod clip_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("clip_func", o, n, r, o ? clip_method(n) : nullptr);
}
// Also the tag that is_link tests.
GraphMethod link_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("link_func", o, n, r, o ? link_method(n) : nullptr);
}
GraphMethod nodraw_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("nodraw_func", o, n, r, o ? nodraw_method(n) : nullptr);
}

// Follows the bases to the first collection. For a link around a display list that gives the
// list's children, not the link's attachments. Null comes back both for an empty collection and
// for a chain without one.
ListNode* container_children(GraphObject* container) {
    for (GraphObject* o = container; o; o = o->base)
        if (o->dispatch == coll_func) return static_cast<Collection*>(o->data)->head;
    return nullptr;
}
