// The built-in fallback resources: used by the toolkit for every resource
// the user's resource files do not set.
#pragma once

// Resource specification texts ("*name.resource: value"), ending with a null entry.
extern const char* const fallback_resources[];
