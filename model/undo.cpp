#include "model/undo.h"

#include "model/qlalloc.h"
#include "model/settings.h"
#include "window/main.h"

// No undo step is recorded yet, so the lists are always empty.
void free_undo_lists(int) {}

void load_undo_labels() {
    static const char* const resources[UNDO_KIND_COUNT] = {
        "undoNoneLabel",     "undoEditLabel",   "undoMoveLabel",    "undoCopyLabel",     "undoClearLabel",
        "undoSheetInsLabel", "undoRowInsLabel", "undoColInsLabel",  "undoDelSheetLabel", "undoDelRowLabel",
        "undoDelColLabel",   "undoPasteLabel",  "undoExtractLabel", "undoSortLabel",     "undoGoalSeekLabel",
    };
    Widget top = top_level_shell();
    if (!top) return;
    // The labels are read again for every workbook the settings are applied
    // to: the copies made by an earlier reading go.
    static bool copied[UNDO_KIND_COUNT];
    Settings* settings = settings_record();
    for (int kind = 0; kind < UNDO_KIND_COUNT; ++kind) {
        const char* text = resource_value(XtDisplay(top), resources[kind], nullptr);
        if (!text) continue;
        char* copy = QLstrdup(text);
        if (copied[kind]) QLfree(settings->undoLabel[kind]);
        settings->undoLabel[kind] = copy;
        copied[kind] = true;
    }
}
