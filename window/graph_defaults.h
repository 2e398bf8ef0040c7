// The template of every new chart, read from the graph default resources.
#pragma once

// Fills the template (graph_defaults_record) from the resources whose names
// begin with defaultGraph; the last step of read_settings.
void read_graph_defaults();
