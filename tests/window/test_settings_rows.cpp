// The settings rows of the fallback resources in the toolkit's own database:
// they reach the settings reader and leave the widgets' own resources of the
// same names alone.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdlib>

#include "model/settings.h"
#include "tests/support/toolkit_setup.h"
#include "window/settings_reader.h"
#include "window/main.h"

namespace {

TEST(SettingsRows, ReachTheReaderButNotTheTextWidgets) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!top_level_shell()) {
        static char prog[] = "test_window";
        static char* argv[] = {prog, nullptr};
        int argc = 1;
        ASSERT_NE(initialize_test_toolkit(&argc, argv, "Qllite4"), nullptr);
    }
    read_settings();
    EXPECT_EQ(settings_record()->rows, 24);
    EXPECT_EQ(settings_record()->columns, 10);
    EXPECT_EQ(settings_record()->position[0], 50);
    EXPECT_EQ(settings_record()->position[1], 100);

    Widget field = XmCreateTextField(top_level_shell(), const_cast<char*>("anyField"), nullptr, 0);
    Widget text = XmCreateText(top_level_shell(), const_cast<char*>("anyText"), nullptr, 0);
    short field_columns = 0, text_columns = 0, text_rows = 0;
    XtVaGetValues(field, XmNcolumns, &field_columns, nullptr);
    XtVaGetValues(text, XmNcolumns, &text_columns, XmNrows, &text_rows, nullptr);
    EXPECT_EQ(field_columns, 20);  // Motif's own defaults
    EXPECT_EQ(text_columns, 20);
    EXPECT_EQ(text_rows, 1);
    XtDestroyWidget(field);
    XtDestroyWidget(text);
}

}  // namespace
