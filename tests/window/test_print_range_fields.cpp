// The print dialogs' range fields (title rows and columns, print area) take
// the selection's reference on a middle-button release, as the other
// dialogs' range fields do.
#include "tests/window/tool_dialog_fixture.h"

#include "output/print_dialogs.h"

namespace {

using PrintRangeFields = ToolDialogTest;

TEST_F(PrintRangeFields, MiddleButtonPutsTheSelectionIntoTheTitleFields) {
    open_page_options_dialog(window_);
    auto* d = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
    ASSERT_NE(d, nullptr);
    type(d->row_titles, "old");
    middle_click(d->dialog, d->row_titles, 1, 1, 0, 2, 3);
    EXPECT_EQ(text(d->row_titles), "A1..D2");
    middle_click(d->dialog, d->column_titles, 1, 1, 0, 10, 0);
    EXPECT_EQ(text(d->column_titles), "A1..A10");
    XtUnmanageChild(d->dialog);
}

TEST_F(PrintRangeFields, MiddleButtonPutsTheSelectionIntoThePrintArea) {
    open_printer_options_dialog(window_);
    auto* d = static_cast<PrinterOptionsDialog*>(window_->dialogs[DIALOG_PRINTER_OPTIONS]);
    ASSERT_NE(d, nullptr);
    middle_click(d->dialog, d->print_area, 1, 2, 1, 3, 2);
    EXPECT_EQ(text(d->print_area), "B2..C3");
    XtUnmanageChild(d->dialog);
}

}  // namespace
