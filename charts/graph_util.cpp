/*
 * Small helpers for the graph code: doubly linked lists, strings that grow by one character,
 * arrays of one to three or more dimensions, and an in-place logarithm. A list has no object of
 * its own; a node pointer stands for it, so a call that may change the first node returns the one
 * to keep. List nodes, new strings and arrays come from QLmalloc and go back through QLfree. The
 * array functions for one, two and three dimensions pack their bounds into arrays and pass them to
 * the ncube functions, which recurse one dimension at a time. An array does not store its bounds,
 * so the caller must give the same ones again to copy or free it.
 */
#include "charts/graph_util.h"

#include <cmath>
#include <cstring>

#include "charts/graph_context.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

void list_error(const char* function, int message) { report_graph_error(50, nullptr, function, message, nullptr); }

}  // namespace

// The node keeps the data pointer itself, not a copy, so the data must outlive the node or be
// freed by the destructor given at removal.
ListNode* make_list_node(void* data) {
    ListNode* node = static_cast<ListNode*>(QLmalloc(sizeof(ListNode)));
    node->next = nullptr;
    node->previous = nullptr;
    node->data = data;
    return node;
}

ListNode* prepend_to_list(ListNode* head, ListNode* node) {
    if (!head) {
        list_error("prepend_to_list", GR_MAKE_NULL_LIST);
        return nullptr;
    }
    node->next = head;
    // If head stands in the middle of a longer list, the new node is spliced in between head and
    // its predecessor. The old head->previous must be read before it is overwritten below.
    node->previous = head->previous;
    if (head->previous) head->previous->next = node;
    head->previous = node;
    return node;
}

ListNode* append_to_list(ListNode* head, ListNode* node) {
    if (!head) {
        list_error("append_to_list", GR_MAKE_NULL_LIST);
        return nullptr;
    }
    // The new node goes after the last node however far head is from it, at the cost of a walk
    // along the list. Its own next link is cleared, so only one node is added, not a chain.
    ListNode* tail = list_tail(head);
    tail->next = node;
    node->previous = tail;
    node->next = nullptr;
    return head;
}

ListNode* remove_from_list(ListNode* head, ListNode* node, ListDestructor destructor) {
    if (!head) {
        list_error("remove_from_list", GR_REMOVE_NULL_LIST);
        return nullptr;
    }
    if (!node) {
        list_error("remove_from_list", GR_REMOVE_NULL_ITEM);
        return nullptr;
    }
    // The successor is read before the node is freed. Removing the first of A, B, C returns B;
    // removing B returns A.
    if (node == head) head = node->next;
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    // The destructor sees only non-null data, after the node is unlinked and before the node
    // itself is freed. Without a destructor the data stays with the caller.
    if (destructor && node->data) destructor(node->data);
    QLfree(node);
    return head;
}

void remove_entire_list(ListNode* head, ListDestructor destructor) {
    if (!head) {
        list_error("remove_entire_list", GR_REMOVE_NULL_LIST);
        return;
    }
    while (head) head = remove_from_list(head, head, destructor);
}

// The predicate follows the strcmp convention: 0 means a match, and the first match from head
// onwards is returned.
ListNode* search_list(ListNode* head, const void* key, ListPredicate predicate) {
    if (!head) {
        list_error("search_list", GR_SEARCH_NULL_LIST);
        return nullptr;
    }
    if (!predicate) {
        list_error("search_list", GR_SEARCH_FUNC_NULL);
        return head;
    }
    for (ListNode* node = head; node; node = node->next)
        if (predicate(key, node->data) == 0) return node;
    return nullptr;
}

ListNode* show_list(ListNode* head, ListVisitor visitor) {
    if (!head) {
        list_error("show_list", GR_SHOW_NULL_LIST);
        return nullptr;
    }
    if (!visitor) {
        list_error("show_list", GR_SHOW_FUNC_NULL);
        return head;
    }
    // The next link is read after the visitor returns, so a visitor must not free the node it is
    // being shown.
    for (ListNode* node = head; node; node = node->next) visitor(node->data);
    return head;
}

// Unlike show_list, a null list or visitor is accepted silently and the given node is returned.
ListNode* for_each_in_list(ListNode* node, ListVisitor visitor) {
    if (visitor)
        for (ListNode* n = node; n; n = n->next) visitor(n->data);
    return node;
}

// Positive n goes forward, negative n backward and 0 stays put. Running off either end gives null:
// from the second of three nodes, 1 reaches the third and 2 gives null.
ListNode* step_in_list(ListNode* node, int n) {
    for (; node && n > 0; --n) node = node->next;
    for (; node && n < 0; ++n) node = node->previous;
    return node;
}

ListNode* list_tail(ListNode* node) {
    if (node)
        while (node->next) node = node->next;
    return node;
}

ListNode* list_head(ListNode* node) {
    if (node)
        while (node->previous) node = node->previous;
    return node;
}

// ---- strings ----

char* strdup_or_null(const char* text) { return QLstrdup(text); }

// The old text is handed to QLfree, so the caller must go on with the result only. Null counts as
// empty text. For "ab", length is 2 and 4 bytes are taken: the new character, two old ones and the
// terminator.
char* prepend_char(char c, char* text) {
    const size_t length = text ? strlen(text) : 0;
    char* result = static_cast<char*>(QLmalloc(length + 2));
    result[0] = c;
    if (length) memcpy(result + 1, text, length);
    result[length + 1] = '\0';
    QLfree(text);
    return result;
}

char* append_char(char* text, char c) {
    const size_t length = text ? strlen(text) : 0;
    char* result = static_cast<char*>(QLmalloc(length + 2));
    if (length) memcpy(result, text, length);
    result[length] = c;
    result[length + 1] = '\0';
    QLfree(text);
    return result;
}

char* release_string(char* text) {
    QLfree(text);
    return nullptr;
}

// Counts are in words of 4 bytes: 3 words take 12 bytes, and 0 words give null without allocating.
void* alloc_words(size_t n) { return n ? QLmalloc(n * 4) : nullptr; }
void free_words(void* block) { QLfree(block); }

// ---- arrays ----

namespace {

// The upper bound is exclusive: 3 to 7 is 4 elements, and -1 to 2 is 3, since the unsigned
// subtraction wraps back to the right count. Equal or reversed bounds give 0.
size_t extent(int lower, int upper) { return upper > lower ? static_cast<size_t>(upper) - lower : 0; }

void* make_cube(size_t element_size, int dimensions, const int* lower, const int* upper) {
    const size_t count = extent(lower[0], upper[0]);
    if (!count) return nullptr;
    if (dimensions == 1) return element_size ? QLmalloc(element_size * count) : nullptr;
    void** vector = static_cast<void**>(QLmalloc(count * sizeof(void*)));
    // Each outer entry points to a separately allocated block for the remaining dimensions.
    // Entries count from 0 whatever the lower bound is, and are null where an inner dimension is
    // empty.
    for (size_t i = 0; i < count; ++i) vector[i] = make_cube(element_size, dimensions - 1, lower + 1, upper + 1);
    return vector;
}

void free_cube(void* array, int dimensions, const int* lower, const int* upper) {
    if (!array) return;
    if (dimensions > 1) {
        void** vector = static_cast<void**>(array);
        const size_t count = extent(lower[0], upper[0]);
        // Inner blocks go first, because their pointers are held in the block freed last. Bounds
        // larger than those used to make the array would read past its end.
        for (size_t i = 0; i < count; ++i) free_cube(vector[i], dimensions - 1, lower + 1, upper + 1);
    }
    QLfree(array);
}

// Builds a new pointer level for each outer dimension and copies bytes only at the innermost one,
// so the copy shares no block with the source. Null inner entries stay null.
void* copy_cube(const void* array, size_t element_size, int dimensions, const int* lower, const int* upper) {
    if (!array) return nullptr;
    const size_t count = extent(lower[0], upper[0]);
    if (!count) return nullptr;
    if (dimensions == 1) {
        void* copy = QLmalloc(element_size * count);
        memcpy(copy, array, element_size * count);
        return copy;
    }
    void* const* source = static_cast<void* const*>(array);
    void** vector = static_cast<void**>(QLmalloc(count * sizeof(void*)));
    for (size_t i = 0; i < count; ++i)
        vector[i] = copy_cube(source[i], element_size, dimensions - 1, lower + 1, upper + 1);
    return vector;
}

}  // namespace

void* make_ncube(size_t element_size, int dimensions, const int* lower, const int* upper) {
    if (dimensions < 1) {
        report_graph_error(50, nullptr, "make_ncube", GR_NEG_DIM_ALLOC, nullptr);
        return nullptr;
    }
    return make_cube(element_size, dimensions, lower, upper);
}

void free_ncube(void* array, int dimensions, const int* lower, const int* upper) {
    if (dimensions < 1) {
        report_graph_error(50, nullptr, "free_ncube", GR_NEG_DIM_FREE, nullptr);
        return;
    }
    free_cube(array, dimensions, lower, upper);
}

void* copy_ncube(const void* array, size_t element_size, int dimensions, const int* lower, const int* upper) {
    if (dimensions < 1) {
        report_graph_error(50, nullptr, "make_ncube", GR_NEG_DIM_ALLOC, nullptr);
        return nullptr;
    }
    return copy_cube(array, element_size, dimensions, lower, upper);
}

void* make_array_1d(size_t e, int l, int u) { return make_ncube(e, 1, &l, &u); }

void* make_array_2d(size_t e, int l1, int l2, int u1, int u2) {
    const int l[] = {l1, l2}, u[] = {u1, u2};
    return make_ncube(e, 2, l, u);
}

void* make_array_3d(size_t e, int l1, int l2, int l3, int u1, int u2, int u3) {
    const int l[] = {l1, l2, l3}, u[] = {u1, u2, u3};
    return make_ncube(e, 3, l, u);
}

void free_array_1d(void* a, int l, int u) { free_ncube(a, 1, &l, &u); }

void free_array_2d(void* a, int l1, int l2, int u1, int u2) {
    const int l[] = {l1, l2}, u[] = {u1, u2};
    free_ncube(a, 2, l, u);
}

void free_array_3d(void* a, int l1, int l2, int l3, int u1, int u2, int u3) {
    const int l[] = {l1, l2, l3}, u[] = {u1, u2, u3};
    free_ncube(a, 3, l, u);
}

void* copy_array_1d(const void* a, size_t e, int l, int u) { return copy_ncube(a, e, 1, &l, &u); }

void* copy_array_2d(const void* a, size_t e, int l1, int l2, int u1, int u2) {
    const int l[] = {l1, l2}, u[] = {u1, u2};
    return copy_ncube(a, e, 2, l, u);
}

void* copy_array_3d(const void* a, size_t e, int l1, int l2, int l3, int u1, int u2, int u3) {
    const int l[] = {l1, l2, l3}, u[] = {u1, u2, u3};
    return copy_ncube(a, e, 3, l, u);
}

int log10_in_place(float* value) {
    // Written as a negated test so that NaN is turned away along with zero and negatives; the
    // value is then left untouched and 0 returned. A value of 100 becomes 2 and returns 1.
    if (!(*value > 0.0f)) return 0;
    *value = static_cast<float>(std::log10(static_cast<double>(*value)));
    return 1;
}
