// The help browser of a main window: a dialog showing the installation's
// HTML help file in an HTML view, with the list of its topics (the H2 and H3
// headings), a Back button and a history of positions. Every dialog's Help
// button opens it at the topic named after the dialog's title.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;
struct HtmlHeading;

constexpr int HELP_HISTORY_SIZE = 32;
constexpr int HELP_TOPIC_MAX = 127;  // characters of a topic name, the H3 indent included

// One per main window, built by the first show_help_topic and kept in the
// window's dialog slot DIALOG_HELP.
struct HelpBrowser {
    Widget dialog;     // the form dialog "helpDialog"
    Widget topicList;  // the selection box "helpTopicList"
    Widget view;       // the HTML view's scrolled window
    WorkbookWindow* window;
    int topicTextUsed;
    int topicTextSize;
    int topicCount;
    int topicTableSize;
    int* topicTable;   // per topic, the offset of its name in topicText
    char* topicText;   // the names, each NUL-terminated, in heading order
    int historyDepth;
    int history[HELP_HISTORY_SIZE];  // top offsets to go back to; the newest last
};

// The entry of every Help button: opens the window's browser (built on first
// use from the window's help file) at the topic; reports a missing file or
// topic.
void show_help_topic(WorkbookWindow* window, const char* topic);
// Flag 1 shows the topic list, flag 2 keeps the Help button.
HelpBrowser* create_help_dialog(WorkbookWindow* window, int flags, const char* path);
// Reads the help file into the view (and with flag 1 its topics into the
// list); 1 when read, 0 otherwise.
int load_help_file(WorkbookWindow* window, HelpBrowser* browser, int flags, const char* path);
// Jumps to the topic's anchor; reports an unknown topic with the bell.
void go_to_help_topic(HelpBrowser* browser, const char* topic);
// Heading callback of the view: H2 and H3 headings become topics.
void add_help_topic(Widget view, XtPointer browser, const HtmlHeading* heading);
// Link callback of the view: "#name" jumps within the file, other targets
// are ignored.
void follow_help_link(Widget view, XtPointer browser, const char* target);
void push_help_history(Widget view, HelpBrowser* browser);
// Help, OK (go to the chosen topic), Apply (Back) and Cancel of the dialog.
void help_dialog_callback(Widget widget, XtPointer browser, XtPointer call_data);
void destroy_help_dialog(HelpBrowser* browser);
// The name of topic n (0-based), or null.
const char* help_topic_name(const HelpBrowser* browser, int n);
