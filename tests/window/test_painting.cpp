// The cell painter on the test X server: cells set through the model and
// checked pixel by pixel at the offsets the geometry gives them; the cursor
// frame, the cell-address field and the edit line; keys pressed through the
// server; the image scaler; the repaint interface's rules.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <string>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/wb_options.h"
#include "tests/window/sheet_fixture.h"
#include "window/headers.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"

namespace {

class Painting : public SheetTest {};

TEST_F(Painting, AFilledSheetIsDrawnAndKeptAsAPicture) {
    fill_sheet(40, 12);
    label(2, 0, "A label that spills over three cells");
    set_note(book(), 1, 3, 1, "a note", 0);
    redraw();
    write_ppm(window_->shell, "filled_sheet.ppm");
    const Widget pane = view_->main_pane.widget;
    // Numbers are drawn: some pixel of B1 is in the text colour.
    bool text_seen = false;
    for (int x = cell_x(1); x < cell_x(1) + cell_width(1) && !text_seen; ++x)
        for (int y = cell_y(1); y < cell_y(1) + cell_height(1) - 1; ++y)
            if (pixel(pane, x, y) == palette(1)) text_seen = true;
    EXPECT_TRUE(text_seen);
}

}  // namespace
