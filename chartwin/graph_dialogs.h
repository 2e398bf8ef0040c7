// The graph dialogs an editor's Edit and Options menus open.
#pragma once
#include "chartwin/axis_dialog.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/rotation_dialog.h"
