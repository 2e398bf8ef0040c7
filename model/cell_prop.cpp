#include "model/cell_prop.h"

#include <cstring>

#include "model/qlalloc.h"

// Until the extension pool of the attribute code exists, extensions are
// single allocations; nothing creates one yet.
void free_attribute_extension(AttributeExtension* extension) { QLfree(extension); }

AttributeExtension* duplicate_attribute_extension(const AttributeExtension* extension) {
    AttributeExtension* copy = static_cast<AttributeExtension*>(QLmalloc(sizeof(AttributeExtension)));
    memcpy(copy, extension, sizeof(AttributeExtension));
    return copy;
}

// Range attributes are set by the attribute code; none exist yet.
void clear_range_attributes(int, int) {}
