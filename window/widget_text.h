// Text at the widgets. Inside the program every text is the character set's
// bytes; the widgets (text fields, labels, list items, tab labels, dialog
// titles) hold and draw the locale's text. Every text that goes into a
// widget or comes out of one passes through these helpers, which convert in
// the one place between the two. In a locale whose encoding is the set's
// (a Latin-1 locale with set 1, or the C locale) nothing changes.
//
// A character the set cannot hold (a Japanese letter, the euro sign under
// ISO 8859-1) is refused where it is typed or pasted into a text widget,
// with message 661 naming the character and the set, so that it never
// reaches the model. The file selection dialogs' fields are left alone:
// file names are bytes.
//
// A control character (Ctrl+A, a pasted tab or carriage return) typed,
// pasted (PRIMARY or CLIPBOARD) or dropped into a text field of a dialog
// (file names, ranges, names, titles) is left out, with message 709 naming
// it; a multi-line field keeps its line breaks. Widgets that only show a text (the message line, message
// dialogs, tips, titles) show a control character as a caret and a letter.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>
#include <string_view>

#include "model/qlstring.h"
#include "model/text_encoding.h"

// The set's text as the locale's; a character the locale cannot show
// becomes "?".
std::string text_for_widget(std::string_view text);
// The locale's text in the set. False for a character the set cannot hold,
// *out then unchanged and the character described in *bad when given.
bool text_from_widget(std::string_view text, std::string* out, UnmappableCharacter* bad = nullptr);
// The same, each character the set cannot hold becoming "?".
std::string text_from_widget_replacing(std::string_view text);
// Message 661 for the character, naming its code point and the set, with
// the bell in the workbook's message line.
void report_unmappable_character(int workbook, const UnmappableCharacter& bad);
// A key's text (the locale's) as the set's, in *typed. False when there is
// nothing to take: no text, or a character the set cannot hold, which is
// then reported for the workbook with message 661.
bool typed_key_text(int workbook, const char* text, std::string* typed);

// A compound string of the set's text (the caller frees it), and the set's
// text of a compound string.
XmString compound_string_of(const char* text);
std::string text_of_compound_string(XmString string);

// The whole text of a text widget or text field, in the set.
std::string widget_text(Widget widget);
// Replaces the whole text of a text widget or text field by the set's text.
void set_widget_text(Widget widget, const char* text);
// Inserts the set's text at a position (in characters) of a text widget or
// text field, or replaces the characters from..to by it.
void insert_widget_text(Widget widget, XmTextPosition position, const char* text);
void replace_widget_text(Widget widget, XmTextPosition from, XmTextPosition to, const char* text);

// From now on every text widget and text field created on the display
// refuses a typed or pasted character that the set cannot hold; the fields
// of file selection dialogs excepted. A second call changes nothing.
void refuse_unmappable_typing(Display* display);
// From now on every text widget and text field created in a dialog (file
// selection dialogs included, the cell editors excepted) leaves out typed
// or pasted control characters. A second call changes nothing.
void refuse_control_typing(Display* display);
// The check itself, as the widgets' modify-verify callback.
void refuse_unmappable_text(Widget widget, XtPointer client_data, XtPointer call_data);
// The modify-verify callback of the dialogs' text fields: a text typed
// (the change comes with its event) or pasted or dropped (a transfer into
// the field is under way) loses its control characters, line breaks kept
// in a multi-line text, and message 709 names the first one in the message
// line, with the bell. A text the program puts into the field is left as it
// is. (control_character_name, model/qlstring.h, names them.)
void refuse_control_characters(Widget widget, XtPointer client_data, XtPointer call_data);
// The text for a widget that only shows it: every control character as a
// caret and a letter ("^A", "^?" for Delete), so that none is drawn as a
// box or cuts a window's title short. Line breaks stay when kept, else each
// becomes a blank, as does a tab.
std::string visible_text(std::string_view text, bool keep_line_breaks);
