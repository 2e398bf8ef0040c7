// A main window with a folder of its own for the files a test opens and
// saves, and the text of the message dialog the window's reports show.
#pragma once
#include "tests/window/sheet_fixture.h"

#include <Xm/MessageB.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/qlg_error.h"
#include "tests/support/toolkit_setup.h"

class FileWindowTest : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char pattern[] = "/tmp/qell-open-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        set_quiet_error_reporting(0);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
        if (window_ && window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        SheetTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The message the dialog shows, "" when there is no dialog: its lines
    // (wrapped at blanks to the screen) joined by blanks again.
    std::string dialog_text() {
        if (!window_->messageDialog) return "";
        XmString value = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &value, nullptr);
        std::string result = compound_text(value);
        XmStringFree(value);
        std::replace(result.begin(), result.end(), '\n', ' ');
        return result;
    }

    std::string dir_;
};
