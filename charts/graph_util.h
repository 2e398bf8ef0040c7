// What the chart library shares: the doubly linked list that holds the
// children of collections, strings copied and grown a character at a time,
// arrays of one or more dimensions indexed from chosen lower bounds, and an
// in-place base-10 logarithm for log axes.
#pragma once
#include <cstddef>

// A node of a list; a list is named by its first node, whose previous is
// null in every list the chart library builds.
struct ListNode {
    ListNode* next;
    ListNode* previous;
    void* data;
};

using ListDestructor = void (*)(void* data);
using ListPredicate = int (*)(const void* key, const void* data);  // 0 = found
using ListVisitor = void (*)(void* data);

ListNode* make_list_node(void* data);
// The node becomes the new head before head; null (reported) for a null head.
ListNode* prepend_to_list(ListNode* head, ListNode* node);
// The node linked after the list's tail; returns head (null, reported, for a
// null head).
ListNode* append_to_list(ListNode* head, ListNode* node);
// Unlinks and frees the node, calling the destructor on its data when both
// are given; returns the new head.
ListNode* remove_from_list(ListNode* head, ListNode* node, ListDestructor destructor);
void remove_entire_list(ListNode* head, ListDestructor destructor);
// The first node from head whose data the predicate answers 0 for.
ListNode* search_list(ListNode* head, const void* key, ListPredicate predicate);
ListNode* show_list(ListNode* head, ListVisitor visitor);
ListNode* for_each_in_list(ListNode* node, ListVisitor visitor);
// n next links (n > 0) or -n previous links (n < 0); null past either end.
ListNode* step_in_list(ListNode* node, int n);
ListNode* list_tail(ListNode* node);
ListNode* list_head(ListNode* node);

// Strings from QLmalloc.
char* strdup_or_null(const char* text);
// A new string of c and text; text is freed (null counts as empty).
char* prepend_char(char c, char* text);
// A new string of text and c; text is freed (null counts as empty).
char* append_char(char* text, char c);
// Frees the text; returns null so that the caller clears its pointer.
char* release_string(char* text);
// A block of n 4-byte words, null for n = 0.
void* alloc_words(size_t n);
void free_words(void* block);

// Arrays of k dimensions, element size e, lower bounds l[0..k-1] and
// exclusive upper bounds u[0..k-1]. One dimension is a block of
// e * (u - l) bytes; more dimensions are a vector of (u[0] - l[0]) pointers,
// each the array of the remaining dimensions. Nothing is offset by its lower
// bound: element i of a dimension is entry i - l of its block, always inside
// it. A dimension whose upper bound is at or below its lower bound is empty
// (null). Elements are not initialised.
void* make_ncube(size_t element_size, int dimensions, const int* lower, const int* upper);
void free_ncube(void* array, int dimensions, const int* lower, const int* upper);
void* copy_ncube(const void* array, size_t element_size, int dimensions, const int* lower, const int* upper);

void* make_array_1d(size_t element_size, int l, int u);
void* make_array_2d(size_t element_size, int l1, int l2, int u1, int u2);
void* make_array_3d(size_t element_size, int l1, int l2, int l3, int u1, int u2, int u3);
void free_array_1d(void* array, int l, int u);
void free_array_2d(void* array, int l1, int l2, int u1, int u2);
void free_array_3d(void* array, int l1, int l2, int l3, int u1, int u2, int u3);
void* copy_array_1d(const void* array, size_t element_size, int l, int u);
void* copy_array_2d(const void* array, size_t element_size, int l1, int l2, int u1, int u2);
void* copy_array_3d(const void* array, size_t element_size, int l1, int l2, int l3, int u1, int u2, int u3);

// Element (i, j) of a two-dimensional array with lower bounds l1, l2, and
// (i, j, k) of a three-dimensional one.
template <typename T>
T& array_2d_at(void* array, int l1, int l2, int i, int j) {
    return static_cast<T*>(static_cast<void**>(array)[i - l1])[j - l2];
}
template <typename T>
T& array_3d_at(void* array, int l1, int l2, int l3, int i, int j, int k) {
    return static_cast<T*>(static_cast<void**>(static_cast<void**>(array)[i - l1])[j - l2])[k - l3];
}

// Replaces a value above 0 by its base-10 logarithm and answers 1; any other
// value is left and the answer is 0.
int log10_in_place(float* value);
