/*
 * Shows a help file in an HTML view, with a list of its topics and a way back through earlier
 * positions. Loading hands the text to the view, whose heading callback add_help_topic collects
 * the topic names; the list is filled from them right afterwards, so the callback must be
 * registered before the file is loaded. Links and chosen topics move the view to an anchor, after
 * the current offset has gone onto a history that the Apply button takes back. A browser without
 * topics counts as having no help file.
 */
#include "dialogs/helpbrowser.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dialogs/html_markup.h"
#include "dialogs/htmlview.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// A browser without a window reports under workbook 0.
void report_missing_topic(HelpBrowser* browser, const char* topic) {
    report_error(browser->window ? browser->window->workbook : 0, 50, REPORT_DIALOG, "", NO_HELP_TOPIC, topic);
    ring_bell();
}

// The folder of a path, for the images the file names relative to itself.
void set_view_folder(Widget view, const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        set_html_base_directory(view, nullptr);
        return;
    }
    // The folder is what precedes the last slash: "/usr/help.html" gives length 4 and "/usr". For
    // "/help.html" that would be empty, so length 1 keeps the root's slash.
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    char* folder = static_cast<char*>(QLmalloc(length + 1));
    memcpy(folder, path, length);
    folder[length] = '\0';
    set_html_base_directory(view, folder);
    QLfree(folder);
}

}  // namespace

// The table holds offsets into topicText rather than pointers, because the text may move when it
// grows. For the same reason a returned name is good only until the next topic is added. A number
// out of range gives null.
const char* help_topic_name(const HelpBrowser* browser, int n) {
    if (!browser || n < 0 || n >= browser->topicCount) return nullptr;
    return browser->topicText + browser->topicTable[n];
}

void show_help_topic(WorkbookWindow* window, const char* topic) {
    if (!window) return;
    auto* browser = static_cast<HelpBrowser*>(window->dialogs[DIALOG_HELP]);
    if (!browser) {
        // Flags 3 asks for both the topic list and the Help button.
        browser = create_help_dialog(window, 3, window->help_file);
        // The browser is kept even when its file could not be loaded; later calls then report
        // again without another attempt to read it.
        window->dialogs[DIALOG_HELP] = browser;
    }
    if (browser->topicCount > 0) {
        XtManageChild(browser->dialog);
        go_to_help_topic(browser, topic);
    } else {
        report_error(window->workbook, 50, REPORT_DIALOG, message_text(HELP_MSG), NO_HELP_FILE, "");
    }
}

// Bit 1 of flags gives the selection box its topic list and has the list filled; bit 2 keeps the
// Help button. The file is loaded before the browser is returned.
HelpBrowser* create_help_dialog(WorkbookWindow* window, int flags, const char* path) {
    auto* browser = static_cast<HelpBrowser*>(QLcalloc(1, sizeof(HelpBrowser)));
    browser->window = window;
    browser->dialog = XmCreateFormDialog(window->shell, const_cast<char*>("helpDialog"), nullptr, 0);

    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNdialogType, (flags & 1) ? XmDIALOG_SELECTION : XmDIALOG_PROMPT), ++n;
    XtSetArg(args[n], XmNlistVisibleItemCount, 4), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM), ++n;
    browser->topicList = XmCreateSelectionBox(browser->dialog, const_cast<char*>("helpTopicList"), args, n);
    XtUnmanageChild(XmSelectionBoxGetChild(browser->topicList, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(browser->topicList, XmDIALOG_TEXT));
    if (!(flags & 2)) XtUnmanageChild(XmSelectionBoxGetChild(browser->topicList, XmDIALOG_HELP_BUTTON));
    // Motif leaves Apply unmanaged in a selection box whose parent is not a dialog shell, as here,
    // so it has to be managed explicitly; it is the button that goes back.
    XtManageChild(XmSelectionBoxGetChild(browser->topicList, XmDIALOG_APPLY_BUTTON));
    // One callback serves all four buttons and tells them apart by the reason it is given.
    for (const char* list : {XmNokCallback, XmNcancelCallback, XmNhelpCallback, XmNapplyCallback})
        XtAddCallback(browser->topicList, list, help_dialog_callback, browser);
    XtManageChild(browser->topicList);

    browser->view = create_html_view(browser->dialog, 400, 400);
    // The view fills the space from the form's top down to the topic box, which has no top
    // attachment; a taller dialog therefore enlarges the view and not the list.
    XtVaSetValues(browser->view, XmNwidth, 600, XmNheight, 300, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, browser->topicList, nullptr);
    XtManageChild(browser->view);
    set_html_heading_callback(browser->view, add_help_topic, browser);
    set_html_link_callback(browser->view, follow_help_link, browser);
    const Settings* settings = settings_record();
    for (int level = 0; level < HELP_TEXT_STYLE_COUNT; ++level)
        set_html_font_level(browser->view, level, settings->helpFontFamily[level], settings->helpFontSize[level],
                            settings->helpFontStyle[level]);
    set_html_color(browser->view, 0, settings->helpForeground);
    set_html_color(browser->view, 1, settings->helpBackground);
    set_html_color(browser->view, 2, settings->helpHotspot);
    // The result can be ignored, since a failure leaves topicCount at 0 and show_help_topic tests
    // that.
    load_help_file(window, browser, flags, path);
    return browser;
}

int load_help_file(WorkbookWindow* window, HelpBrowser* browser, int flags, const char* path) {
    int workbook = window ? window->workbook : 0;
    // A null or empty path takes the same way as a file that cannot be opened: a report and a
    // return of 0.
    FILE* file = path && *path ? fopen(path, "r") : nullptr;
    // Only a regular file has a size to read by.
    struct stat status;
    if (file && (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))) {
        fclose(file);
        file = nullptr;
    }
    if (!file) {
        report_error(workbook, 50, REPORT_HOOK, "", NO_HELP_FILE, path_text(path).c_str());
        return 0;
    }
    // The size stays -1 if the seek fails, and ftell gives -1 on failure too, so one test catches
    // both.
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return 0;
    }
    char* text = static_cast<char*>(QLmalloc(static_cast<size_t>(size) + 1));
    size_t got = fread(text, 1, static_cast<size_t>(size), file);
    // The end is set after the bytes really read, so a short read still leaves a proper string.
    text[got] = '\0';
    fclose(file);
    // Set before the text, so that the images it names have their folder from the start.
    set_view_folder(browser->view, path);
    // Kept in the character set inside, as every text.
    const std::string inside = html_text_in_charset(text, got);
    QLfree(text);
    set_html_text(browser->view, inside.c_str());
    if (flags & 1) {
        Widget list = XmSelectionBoxGetChild(browser->topicList, XmDIALOG_LIST);
        for (int i = 0; i < browser->topicCount; ++i) {
            // The list item is the topic's name unchanged, indentation included, so the item
            // chosen later can be used directly as an anchor name. The list keeps its own copy,
            // hence the free; position 0 appends at the end.
            XmString item = compound_string_of(help_topic_name(browser, i));
            XmListAddItemUnselected(list, item, 0);
            XmStringFree(item);
        }
    }
    return 1;
}

// Does not touch the history; callers that want a way back push the position first.
void go_to_help_topic(HelpBrowser* browser, const char* topic) {
    if (!browser) return;
    if (!html_go_to_anchor(browser->view, topic)) report_missing_topic(browser, topic);
}

// Turns H2 and H3 headings into topics and ignores the rest. An H3 is indented by four spaces to
// stand below its H2 in the list: the heading "Copy" becomes "    Copy".
void add_help_topic(Widget view, XtPointer client_data, const HtmlHeading* heading) {
    auto* browser = static_cast<HelpBrowser*>(client_data);
    if (!heading || !heading->tag || (strcmp(heading->tag, "H2") != 0 && strcmp(heading->tag, "H3") != 0)) return;
    char name[HELP_TOPIC_MAX + 1];
    // A name that is too long is cut to the buffer. Anchor and table both get the cut name, so
    // they still match.
    snprintf(name, sizeof name, "%s%s", heading->tag[1] == '3' ? "    " : "", heading->text ? heading->text : "");
    html_add_anchor(view, name);
    // A repeated name gets its anchor but no second entry in the list.
    for (int i = 0; i < browser->topicCount; ++i)
        if (strcmp(help_topic_name(browser, i), name) == 0) return;
    // Counts the terminating zero, since the names lie one after another in topicText, each ended
    // by its own.
    int length = static_cast<int>(strlen(name)) + 1;
    // With 250 of 256 bytes used, a name of 20 needs 270, so the buffer grows once, to 512; the
    // loop covers names that need more than one step.
    while (browser->topicTextUsed + length > browser->topicTextSize) {
        browser->topicTextSize += 256;
        browser->topicText =
            static_cast<char*>(QLrealloc(browser->topicText, static_cast<size_t>(browser->topicTextSize)));
    }
    // Sizes start at 0, so the first topic already makes room for 64; the 65th raises that to 128.
    if (browser->topicCount == browser->topicTableSize) {
        browser->topicTableSize += 64;
        browser->topicTable = static_cast<int*>(
            QLrealloc(browser->topicTable, sizeof(int) * static_cast<size_t>(browser->topicTableSize)));
    }
    memcpy(browser->topicText + browser->topicTextUsed, name, static_cast<size_t>(length));
    // The offset is noted before topicTextUsed moves on, so it marks where this name begins.
    browser->topicTable[browser->topicCount++] = browser->topicTextUsed;
    browser->topicTextUsed += length;
}

void follow_help_link(Widget, XtPointer client_data, const char* target) {
    auto* browser = static_cast<HelpBrowser*>(client_data);
    if (!target || target[0] != '#') return;  // no other files or documents
    // Has to come before the jump, or the history would hold the target instead of the place left.
    push_help_history(browser->view, browser);
    html_go_to_anchor(browser->view, target + 1);
}

void push_help_history(Widget view, HelpBrowser* browser) {
    int offset = html_top_offset(view);
    // The same offset is not stored twice in a row; going back would otherwise seem to do nothing.
    if (browser->historyDepth > 0 && browser->history[browser->historyDepth - 1] == offset) return;
    // When the history is full the oldest position is dropped and the others move down by one, so
    // the depth stays within HELP_HISTORY_SIZE.
    if (browser->historyDepth == HELP_HISTORY_SIZE) {
        memmove(browser->history, browser->history + 1, sizeof(int) * (HELP_HISTORY_SIZE - 1));
        --browser->historyDepth;
    }
    browser->history[browser->historyDepth++] = offset;
}

void help_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* browser = static_cast<HelpBrowser*>(client_data);
    auto* reason = static_cast<XmSelectionBoxCallbackStruct*>(call_data);
    if (!browser || !reason) return;
    switch (reason->reason) {
    case XmCR_CANCEL:
        XtUnmanageChild(browser->dialog);
        break;
    case XmCR_HELP:
        push_help_history(browser->view, browser);
        show_help_topic(browser->window, "Help");
        break;
    case XmCR_OK: {
        push_help_history(browser->view, browser);
        const std::string topic = text_of_compound_string(reason->value);
        if (!html_go_to_anchor(browser->view, topic.c_str())) report_missing_topic(browser, topic.c_str());
        break;
    }
    case XmCR_APPLY:
        // Takes the newest position off: at depth 2 it scrolls to history[1] and leaves depth 1.
        // With nothing stored the button does nothing.
        if (browser->historyDepth > 0)
            html_scroll_to_offset(browser->view, browser->history[--browser->historyDepth]);
        break;
    default:
        break;
    }
}

void destroy_help_dialog(HelpBrowser* browser) {
    if (!browser) return;
    if (browser->dialog) {
        XtUnmanageChild(browser->dialog);
        // XmCreateFormDialog makes a dialog shell around the form, and destroying that parent
        // takes the form and its children with it.
        XtDestroyWidget(XtParent(browser->dialog));
    }
    // The browser goes last, as both pointers are read out of it.
    QLfree(browser->topicTable);
    QLfree(browser->topicText);
    QLfree(browser);
}
