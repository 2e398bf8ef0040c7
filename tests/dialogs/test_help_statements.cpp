// What the shipped help file says against the program: every function it
// names is a built-in of the real table with the arguments the help gives
// it, every formula it shows compiles, every menu entry of its menu lists
// stands in that menu with the shortcut shown, every menu path it writes
// leads through the real menus (and the dialog an entry opens) to a widget
// of that label, and Undo goes back as far as it says.
//
// Menu paths in the help: a bold text whose parts are joined by " > ", for
// example <B>Edit &gt; Delete &gt; Delete Cell Note</B>. The first part is a
// menu of the menu bar, the next ones entries of the pulldowns and cascades;
// after an entry that opens a dialog, the parts are labels inside that
// dialog (a label, a toggle or an option menu), and after an option menu an
// entry of its choices.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formula/builtin_registry.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "tests/dialogs/help_fixture.h"
#include "tests/support/cell_records.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/mainform.h"

namespace {

std::string shipped_help() {
    std::ifstream file(std::string(QELL_SOURCE_DIR) + "/help/qllite4-help.html", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The characters an entity of the help stands for.
std::string decode_entities(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, strlen(entity), plain);
    return text;
}

// The help's text without its tags.
std::string plain_text(const std::string& html) {
    return decode_entities(std::regex_replace(html, std::regex("<[^>]*>"), ""));
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_installed(const BuiltinFunction* row) { return row && row->entry && row->entry != builtin_not_installed; }

// ---- functions ----

TEST(HelpFunctions, EveryFunctionNamedInTheTextIsAnInstalledBuiltin) {
    install_builtin_entries();
    const std::string text = plain_text(shipped_help());
    const std::regex call("(^|[^A-Za-z0-9_])([A-Z@][A-Z0-9]*)\\(");
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        named.insert((*it)[2]);
    ASSERT_GT(named.size(), 150u) << "the function list is found";
    for (const std::string& name : named) EXPECT_TRUE(is_installed(find_builtin(name.c_str()))) << name;
}

// A headline such as <B>MATCH</B>(value, range [, type]) against the table
// row: the arguments written plainly are the required ones, those in square
// brackets the optional ones, and three dots mean a repeating argument.
TEST(HelpFunctions, EachHeadlineGivesTheArgumentsOfItsTableRow) {
    const std::string help = shipped_help();
    const std::regex headline("<DT><A NAME=\"([^\"]+)\"><B>([^<]+)</B>\\(([^)]*)\\)</A>");
    int headlines = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), headline); it != std::sregex_iterator(); ++it) {
        ++headlines;
        // A formula may put "@" before a function's name: the built-in "@"
        // is written "@@".
        const std::string written = (*it)[2];
        const std::string name = written.size() > 1 && written[0] == '@' ? written.substr(1) : written;
        EXPECT_EQ((*it)[1], name) << "the anchor is the function's name";
        const BuiltinFunction* row = find_builtin(name.c_str());
        ASSERT_NE(row, nullptr) << name;
        int required = 0, optional = 0;
        bool repeating = false;
        int depth = 0;
        std::string argument;
        auto take = [&] {
            const std::string a = trimmed(argument);
            argument.clear();
            if (a.empty()) return;
            if (a == "...") repeating = true;
            else if (depth > 0) ++optional;
            else ++required;
        };
        for (char c : std::string((*it)[3])) {
            if (c == '[') take(), ++depth;
            else if (c == ']') take(), --depth;
            else if (c == ',') take();
            else argument += c;
        }
        take();
        int table_required = 0, table_optional = 0;
        bool table_repeating = false;
        for (int i = 0; i < row->descriptor_count; ++i) {
            const uint32_t flags = descriptor_flags(row->descriptors[i]);
            if (flags & ARG_OPTIONAL) ++table_optional;
            else ++table_required;
            if (flags & ARG_REPEATING) table_repeating = true;
        }
        // A repeating descriptor is one argument the help writes out once or
        // twice (value0, value1, ...) before the dots.
        if (table_repeating && required > table_required) required = table_required;
        // The row of COLS marks its range optional, yet COLS, like ROWS,
        // takes exactly one (see below).
        if (name == "COLS") --table_optional, ++table_required;
        EXPECT_EQ(required, table_required) << name << "(" << (*it)[3] << ")";
        EXPECT_EQ(optional, table_optional) << name << "(" << (*it)[3] << ")";
        EXPECT_EQ(repeating, table_repeating) << name << "(" << (*it)[3] << ")";
    }
    EXPECT_EQ(headlines, BUILTIN_FUNCTION_COUNT);
}

// The built-in "@" as its headline writes it: a formula puts "@" before a
// function's name, so the call is written with two; the one "@" of the
// bare name would call a function of no name.
TEST(HelpFunctions, TheReferenceFunctionIsCalledAsItsHeadlineWritesIt) {
    install_builtin_entries();
    const std::string help = shipped_help();
    std::smatch headline;
    ASSERT_TRUE(std::regex_search(help, headline, std::regex("<DT><A NAME=\"@\"><B>([^<]+)</B>\\(")));
    const int book = create_workbook();
    ASSERT_GT(book, 0);
    ASSERT_NE(put_number_cell(book, 1, 7, 1, 42), nullptr);
    const std::string written = headline[1];
    Value value = {};
    ASSERT_EQ(evaluate_formula_text(book, ("=" + written + "(\"B7\")+1").c_str(), 1, 1, 0, &value), 1) << written;
    EXPECT_EQ(value.tag, VAL_NUMBER) << written;
    if (value.tag == VAL_NUMBER) {
        EXPECT_EQ(double(value.number), 43);
    }
    free_value(&value);
    free_workbook(book);
}

TEST(HelpFunctions, ColsWithoutItsRangeFailsAsTheHelpHasIt) {
    install_builtin_entries();
    const int book = create_workbook();
    ASSERT_GT(book, 0);
    Value value = {};
    EXPECT_EQ(evaluate_formula_text(book, "=COLS()", 1, 1, 0, &value), 1);
    EXPECT_EQ(value.tag, VAL_ERROR);
    free_value(&value);
    EXPECT_EQ(evaluate_formula_text(book, "=COLS(A1..C2)", 1, 1, 0, &value), 1);
    ASSERT_EQ(value.tag, VAL_NUMBER);
    EXPECT_EQ(double(value.number), 3);
    free_workbook(book);
}

TEST(HelpFunctions, EveryFormulaShownCompiles) {
    install_builtin_entries();
    const int book = create_workbook();
    ASSERT_GT(book, 0);
    ensure_sheet_count(book, 3);  // the examples name Sheet2
    const std::string help = shipped_help();
    const std::regex example("<TT>(=[^<]+)</TT>");
    int examples = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), example); it != std::sregex_iterator(); ++it) {
        const std::string formula = decode_entities((*it)[1]);
        CompiledFormula compiled = {};
        EXPECT_EQ(compile_formula(book, formula.c_str(), 1, &compiled), 1) << formula;
        clear_compiled_formula(&compiled);
        ++examples;
    }
    EXPECT_GE(examples, 4);
    // A sheet the workbook does not have is no reference.
    CompiledFormula compiled = {};
    EXPECT_EQ(compile_formula(book, "=SUM(Sheet4!A1..Sheet4!A9)", 1, &compiled), 0);
    clear_compiled_formula(&compiled);
    free_workbook(book);
}

// ---- menus and dialogs ----

bool is_option_menu(Widget widget) {
    if (!XmIsRowColumn(widget)) return false;
    unsigned char type = 0;
    XtVaGetValues(widget, XmNrowColumnType, &type, nullptr);
    return type == XmMENU_OPTION;
}

bool has_label(Widget widget) {
    return XmIsLabel(widget) || XmIsLabelGadget(widget) || is_option_menu(widget);
}

std::vector<Widget> children_of(Widget widget) {
    std::vector<Widget> children;
    if (!XtIsComposite(widget)) return children;
    WidgetList list = nullptr;
    Cardinal count = 0;
    XtVaGetValues(widget, XmNchildren, &list, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i) children.push_back(list[i]);
    return children;
}

// The entry of a menu pane with the label.
Widget menu_entry(Widget pane, const std::string& label) {
    for (Widget child : children_of(pane))
        if (has_label(child) && label_text(child) == label) return child;
    return nullptr;
}

Widget submenu_of(Widget widget) {
    Widget pane = nullptr;
    XtVaGetValues(widget, XmNsubMenuId, &pane, nullptr);
    return pane;
}

// A widget of the label somewhere in the tree under the widget. The choices
// of an option menu without a label of its own stand for themselves.
Widget find_labelled(Widget root, const std::string& label) {
    if (has_label(root) && label_text(root) == label) return root;
    if (is_option_menu(root)) {
        if (!trimmed(label_text(root)).empty() || !submenu_of(root)) return nullptr;
        return menu_entry(submenu_of(root), label);
    }
    for (Widget child : children_of(root))
        if (Widget found = find_labelled(child, label)) return found;
    return nullptr;
}

// The dialog widgets (the children of the pop-up shells) under the shell.
void collect_dialogs(Widget shell, std::vector<Widget>* dialogs) {
    for (Cardinal i = 0; i < shell->core.num_popups; ++i) {
        Widget popup = shell->core.popup_list[i];
        for (Widget child : children_of(popup)) dialogs->push_back(child);
        collect_dialogs(popup, dialogs);
    }
}

class HelpMenus : public HelpWindowTest {
  protected:
    void SetUp() override {
        HelpWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A cell to find, so that the find dialog opens.
        ASSERT_NE(put_number_cell(window_->workbook, 1, 1, 0, 1), nullptr);
        workbook_by_number(window_->workbook)->modified = 0;  // File > Open asks nothing
        help_ = shipped_help();
        ASSERT_FALSE(help_.empty());
    }
    void before_window_goes() override {
        for (Widget dialog : managed_dialogs()) XtUnmanageChild(dialog);
    }

    std::vector<Widget> managed_dialogs() {
        std::vector<Widget> all, managed;
        collect_dialogs(window_->shell, &all);
        collect_dialogs(top_level_shell(), &all);
        for (Widget dialog : all)
            if (XtIsManaged(dialog)) managed.push_back(dialog);
        return managed;
    }

    // Presses the entry and gives back the dialog it brought up, or null.
    Widget open_dialog_of(Widget entry) {
        const std::vector<Widget> before = managed_dialogs();
        XtCallCallbacks(entry, XmNactivateCallback, nullptr);
        settle_events(display_);
        for (Widget dialog : managed_dialogs())
            if (std::find(before.begin(), before.end(), dialog) == before.end()) return dialog;
        return nullptr;
    }

    // Follows the path; the widget of its last part, or null with the reason.
    Widget follow(const std::vector<std::string>& parts, std::string* why) {
        Widget cascade = menu_entry(window_->menuBar, parts[0]);
        if (!cascade) return *why = "no menu " + parts[0], nullptr;
        Widget pane = submenu_of(cascade), here = cascade, dialog = nullptr;
        for (size_t i = 1; i < parts.size(); ++i) {
            Widget next = nullptr;
            if (pane) next = menu_entry(pane, parts[i]);
            else if (dialog) next = find_labelled(dialog, parts[i]);
            if (!next) return *why = "no " + parts[i] + " after " + parts[i - 1], nullptr;
            here = next;
            pane = nullptr;
            dialog = nullptr;
            if (i + 1 == parts.size()) break;
            if (XmIsRowColumn(next) || submenu_of(next)) {
                pane = submenu_of(next);
            } else {
                dialog = open_dialog_of(next);
                if (!dialog) return *why = parts[i] + " opens no dialog", nullptr;
            }
        }
        return here;
    }

    std::string help_;
};

// The entries listed under each menu's heading, with their shortcuts.
TEST_F(HelpMenus, EachMenuListNamesEntriesOfThatMenuWithTheirShortcuts) {
    const std::regex section("<H3><A NAME=\"([A-Za-z]+) Menu\">[^<]*</A></H3>[\\s\\S]*?<DL>([\\s\\S]*?)</DL>");
    const std::regex entry("<DT><B>([^<]+)</B>(?: <I>\\(([^)]+)\\)</I>)?");
    int menus = 0, entries = 0;
    for (auto s = std::sregex_iterator(help_.begin(), help_.end(), section); s != std::sregex_iterator(); ++s) {
        const std::string menu = (*s)[1];
        Widget cascade = menu_entry(window_->menuBar, menu);
        ASSERT_NE(cascade, nullptr) << menu;
        Widget pane = submenu_of(cascade);
        ASSERT_NE(pane, nullptr) << menu;
        ++menus;
        const std::string list = (*s)[2];
        for (auto e = std::sregex_iterator(list.begin(), list.end(), entry); e != std::sregex_iterator(); ++e) {
            const std::string label = decode_entities((*e)[1]);
            Widget widget = menu_entry(pane, label);
            EXPECT_NE(widget, nullptr) << menu << " > " << label;
            ++entries;
            if (!widget || !(*e)[2].matched) continue;
            XmString shortcut = nullptr;
            XtVaGetValues(widget, XmNacceleratorText, &shortcut, nullptr);
            EXPECT_EQ(shortcut ? compound_text(shortcut) : "", decode_entities((*e)[2])) << menu << " > " << label;
            if (shortcut) XmStringFree(shortcut);
        }
    }
    EXPECT_EQ(menus, 9) << "File, Edit, Search, View, Format, Tools, Options, Graph and Help";
    EXPECT_GT(entries, 60);
}

TEST_F(HelpMenus, EveryMenuPathLeadsToAWidgetOfItsLabel) {
    const std::regex bold("<B>([^<]*&gt;[^<]*)</B>");
    std::set<std::string> paths;
    for (auto it = std::sregex_iterator(help_.begin(), help_.end(), bold); it != std::sregex_iterator(); ++it)
        paths.insert(decode_entities((*it)[1]));
    ASSERT_GE(paths.size(), 8u) << "the help writes its menu paths";
    for (const std::string& path : paths) {
        std::vector<std::string> parts;
        for (const std::string& part : split(path, " > ")) parts.push_back(trimmed(part));
        std::string why;
        EXPECT_NE(follow(parts, &why), nullptr) << path << ": " << why;
        for (Widget dialog : managed_dialogs()) XtUnmanageChild(dialog);
        settle_events(display_);
    }
}

// Undo as the help tells it: it takes back as many changes as it says, the
// number the resource maximumUndoLevels gives by default.
TEST_F(HelpMenus, UndoTakesBackAsManyChangesAsTheHelpSays) {
    std::smatch said;
    const std::string text = plain_text(help_);
    ASSERT_TRUE(std::regex_search(text, said, std::regex("up to the last ([0-9]+) changes")));
    const int depth = std::stoi(said[1]);
    EXPECT_EQ(depth, settings_record()->maximumUndoLevels);
    const int book = window_->workbook;
    const int changes = depth + 2;
    for (int row = 1; row <= changes; ++row) {
        ASSERT_NE(put_number_cell(book, 1, row, 2, row), nullptr);
        ASSERT_EQ(clear_range_command(book, row, row, make_columns_word(2, 2), make_sheets_word(1, 1)), 1);
    }
    int undone = 0;
    for (; top_undo_kind(book) != 0 && undone <= changes; ++undone) undo_last_step(book, 0);
    EXPECT_EQ(undone, depth);
    for (int row = 1; row <= changes; ++row)
        EXPECT_EQ(find_cell(book, 1, row, 2) != nullptr, row > changes - depth) << "row " << row;
}

// The path walk itself: it finds what is there and refuses what is not, in
// the menus and in a dialog.
TEST_F(HelpMenus, PathWalkFindsRealEntriesAndRefusesOthers) {
    std::string why;
    EXPECT_NE(follow({"Edit", "Delete", "Delete Cell Note"}, &why), nullptr) << why;
    EXPECT_EQ(follow({"Edit", "Delete Cell Note"}, &why), nullptr);
    EXPECT_NE(follow({"Options", "Workbook Defaults...", "Cell Protection", "Mid"}, &why), nullptr) << why;
    EXPECT_EQ(follow({"Options", "Workbook Defaults...", "Cell Protection", "Medium"}, &why), nullptr);
    EXPECT_EQ(follow({"Options", "Workbook Defaults...", "Protection Level"}, &why), nullptr);
}

}  // namespace
