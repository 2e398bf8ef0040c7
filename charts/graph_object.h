// The graphic object system: every part of a chart is a GraphObject that
// names its class by a dispatch function, holds its own instance data and
// may inherit from a base object. All behaviour is reached by sending
// numbered messages: the dispatch function answers the method of a message
// and the receiver to call it with; a message the class does not answer goes
// to its base.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct GraphObject;

// One argument or result of a message: an integer, a pointer, a double (a
// float argument travels as a double) or a function.
union GraphWord {
    intptr_t i;
    void* p;
    double d;
    void (*fn)();

    GraphWord() : i(0) {}
    GraphWord(int value) : i(value) {}
    GraphWord(long value) : i(value) {}
    GraphWord(unsigned value) : i(value) {}
    GraphWord(double value) : d(value) {}
    GraphWord(float value) : d(value) {}
    GraphWord(std::nullptr_t) : p(nullptr) {}
    template <typename T>
    GraphWord(T* pointer) : p(const_cast<void*>(static_cast<const void*>(pointer))) {}

    template <typename T>
    T* as() const {
        return static_cast<T*>(p);
    }
};

// A method: the receiver and the message's arguments in order.
using GraphMethod = GraphWord (*)(GraphObject* self, const GraphWord* arguments);
// A class: answers the method of message n for the object and stores the
// receiver to call it with.
using DispatchFunction = GraphMethod (*)(GraphObject* object, int message, GraphObject** receiver);

struct GraphObject {
    GraphObject* base;          // inherited from and owned; or null
    DispatchFunction dispatch;  // the class
    void* data;                 // the class's instance data, or null
};

// The numbered messages.
enum GraphMessage : int {
    OBJ_CREATE = 0,
    OBJ_DESTROY = 1,
    OBJ_FREE_CONTAINER = 2,
    OBJ_COPY = 3,
    OBJ_DUMP = 4,
    OBJ_ADD = 5,
    OBJ_CLEAR = 6,
    OBJ_NEXT = 7,
    OBJ_PREV = 8,
    OBJ_NTH = 9,
    OBJ_COUNT = 10,
    OBJ_SELECT = 11,
    OBJ_TRANSFORM = 12,
    OBJ_BBOX = 13,
    OBJ_XPOINT = 14,
    OBJ_SET_STYLE = 15,
    OBJ_GET_STYLE = 16,
    OBJ_SET_WIDTH = 17,
    OBJ_GET_WIDTH = 18,
    OBJ_SET_ATTR_COLOUR = 19,
    OBJ_GET_ATTR_COLOUR = 20,
    OBJ_SET_MARKER = 21,
    OBJ_GET_MARKER = 22,
    OBJ_SET_SMOOTH = 23,
    OBJ_GET_SMOOTH = 24,
    OBJ_DRAW_X = 25,
    OBJ_MARK_X = 26,
    OBJ_COORDS = 27,
    OBJ_ATTACH = 28,
    OBJ_SET_CLOSED = 29,
    OBJ_IS_CLOSED = 30,
    OBJ_DRAW_OUTPUT = 31,
    OBJ_IDRAW = 32,
    OBJ_COLLECT = 33,
    OBJ_SET_PATTERN = 34,
    OBJ_GET_PATTERN = 35,
    OBJ_SET_FILL_COLOUR = 36,
    OBJ_GET_FILL_COLOUR = 37,
    OBJ_SET_STIPPLE_BG = 38,
    OBJ_GET_STIPPLE_BG = 39,
    OBJ_HIT = 40,
    OBJ_OUTPUT_POINTS = 41,
    OBJ_VIEW3D = 42,
    OBJ_ATTACH_CORE = 43,
    OBJ_CORE_BBOX = 44,
    OBJ_IS_LINK = 45,
    OBJ_OUTPUT_ATTRS = 46,
    OBJ_SHADE = 47,
    OBJ_HEIGHT_COLOURS = 48,
    OBJ_CONTOURS = 49,
    OBJ_SPLIT = 53,
    OBJ_NO_MARKER = 54,
    OBJ_ATTACH_FIXED = 55,
    OBJ_PICK_INFO = 56,
    OBJ_SET_PICK = 57,
    OBJ_PICK_DISTANCE = 58,
};

// A new object of the class over the base and data.
GraphObject* create_object(GraphObject* base, void* data, DispatchFunction dispatch);
// A new object whose instance data of the given size lives in the same
// block as the record (for the many small objects, such as points): the
// class's message 1 then frees only what the data owns.
GraphObject* create_object_with_data(GraphObject* base, size_t data_size, DispatchFunction dispatch);
// Sends message 1 to the base, then frees the record (and data made with
// it), not separately allocated instance data. Null is ignored.
void free_object(GraphObject* object);

// The method that does nothing and answers 0.
GraphWord nop_method(GraphObject* self, const GraphWord* arguments);

// The root class: a placeholder where a chart part is present but empty.
GraphObject* create_null_object();
GraphMethod nullobj_func(GraphObject* object, int message, GraphObject** receiver);

// What every dispatch function does: the class's own method (own, null when
// the class does not answer the message) with the object as receiver; else
// the base's answer; else a report of the unanswered message naming the
// dispatch function, and nop_method. A null object is reported likewise. A
// chart never ends the program: both reports have severity 1000.
GraphMethod dispatch_to(const char* name, GraphObject* object, int message, GraphObject** receiver, GraphMethod own);

// The method and receiver of message n for the object (send rule, step 1).
GraphMethod find_method(GraphObject* object, int message, GraphObject** receiver);
// Sends message n with the arguments (at most 8) and answers the result.
GraphWord send_message(GraphObject* object, int message, std::initializer_list<GraphWord> arguments = {});

// Copies (message 3) re-target the references inside what they copy: while
// an object is copied, every object copied with it is noted with its copy,
// and a copied reference field noted here is pointed at the copy of the
// object it referred to when that object was copied too (else it keeps its
// object). Called by the copy methods of classes that refer to objects they
// do not own, with the field in the copy's data.
void note_copied_reference(GraphObject** field);

// The class of a method table entry: message 0 answers the constructor.
template <typename Constructor>
GraphWord constructor_word(Constructor constructor) {
    GraphWord word;
    word.fn = reinterpret_cast<void (*)()>(constructor);
    return word;
}

// ---- the messages most code sends, typed ----
struct Matrix2D;
struct BoundingBox;
struct Vector3;
struct PrintJob;
typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef unsigned long XID;

inline void obj_destroy(GraphObject* o) { send_message(o, OBJ_DESTROY); }
inline GraphObject* obj_copy(GraphObject* o) { return send_message(o, OBJ_COPY).as<GraphObject>(); }
inline void obj_add(GraphObject* o, GraphObject* child) { send_message(o, OBJ_ADD, {child}); }
inline GraphObject* obj_next(GraphObject* o) { return send_message(o, OBJ_NEXT).as<GraphObject>(); }
inline GraphObject* obj_nth(GraphObject* o, int n) { return send_message(o, OBJ_NTH, {n}).as<GraphObject>(); }
inline int obj_count(GraphObject* o) { return static_cast<int>(send_message(o, OBJ_COUNT).i); }
inline void obj_transform(GraphObject* o, const Matrix2D* m) { send_message(o, OBJ_TRANSFORM, {m}); }
inline void obj_bbox(GraphObject* o, BoundingBox* box, const Matrix2D* device) {
    send_message(o, OBJ_BBOX, {box, device});
}
inline void obj_draw_x(GraphObject* o, const Matrix2D* m, Display* display, XID drawable, GC gc,
                       const BoundingBox* clip) {
    send_message(o, OBJ_DRAW_X, {m, display, GraphWord(static_cast<long>(drawable)), gc, clip});
}
inline void obj_draw_output(GraphObject* o, const Matrix2D* m, Display* display, XID drawable, GC gc,
                            PrintJob* job) {
    send_message(o, OBJ_DRAW_OUTPUT, {m, display, GraphWord(static_cast<long>(drawable)), gc, job});
}
inline void obj_collect(GraphObject* o, Display* display, XID drawable, PrintJob* job) {
    send_message(o, OBJ_COLLECT, {nullptr, display, GraphWord(static_cast<long>(drawable)), 0, job});
}
inline int obj_hit(GraphObject* o, const BoundingBox* box, const Matrix2D* m) {
    return static_cast<int>(send_message(o, OBJ_HIT, {box, m}).i);
}
inline void obj_coords(GraphObject* o, Vector3* out, const Matrix2D* m) { send_message(o, OBJ_COORDS, {out, m}); }
