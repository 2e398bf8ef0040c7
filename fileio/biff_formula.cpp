#include "fileio/biff_formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/call_meaning.h"
#include "fileio/compound_file.h"
#include "fileio/formula_binding.h"
#include "fileio/formula_operands.h"
#include "fileio/record_stream.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"

namespace {

const char* const kFunctionNames[BIFF_FUNCTION_COUNT] = {
    "Count?", "IF", "Isna", "Iserror", "Sum", "AVG", "Min", "Max", "Row", "COL", "Na", "Npv", "STDS", "Dollar",
    "STRING", "Sin", "Cos", "Tan", "Atan", "Pi", "Sqrt", "Exp", "Ln", "Log10", "Abs", "Int", "Sign", "Round",
    "Lookup", "Index", "REPEAT", "MID", "LENGTH", "Value", "True", "False", "And", "Or", "Not", "Mod", "Dcount",
    "Dsum", "Daverage", "Dmin", "Dmax", "Dstdev", "VARS", "Dvar", "Text", "Linest", "Trend", "Logest", "Growth",
    "Goto", "Halt", "Unk", "PV", "FV", "Nper", "PMT", "Rate", "Mirr", "IRR", "Rand", "Match", "DATE", "Time", "DAY",
    "MONTH", "YEAR", "WEEKDAY", "HOUR", "MINUTE", "SECOND", "Now", "Areas", "Rows", "COLS", "Offset", "Absref",
    "Relref", "Argument", "Search", "Transpose", "Error", "Step", "Type", "Echo", "SetName", "Caller", "Deref",
    "Windows", "Series", "Documents", "ActiveCell", "Selection", "Result", "Atan2", "Asin", "Acos", "CHOOSE",
    "HLOOKUP", "VLOOKUP", "Links", "Input", "Isref", "GetFormula", "GetName", "SetValue", "Log", "Exec", "Char",
    "Lower", "Upper", "Proper", "Left", "Right", "Exact", "Trim", "REPLACE", "Substitute", "Code", "Names",
    "Directory", "FIND", "Cell", "Iserr", "ISSTRING", "Isnumber", "Isblank", "S", "N", "Fopen", "Fclose", "Fsize",
    "Freadln", "Fread", "Fwriteln", "Fwrite", "Fpos", "Datevalue", "Timevalue", "Sln", "Syd", "DDB", "GetDef",
    "Reftext", "Textref", "@", "Register", "Call", "AddBar", "AddMenu", "AddCommand", "EnableCommand",
    "CheckCommand", "RenameCommand", "ShowBar", "DeleteMenu", "DeleteCommand", "GetChartItem", "DialogBox", "Clean",
    "DET", "INVERT", "MMUL", "Files", "IPMT", "PPMT", "COUNT", "CancelKey", "Unk", "Unk", "Unk", "Unk", "Initiate",
    "Request", "Poke", "Execute", "Terminate", "Restart", "Help", "GetBar", "Product", "Fact", "GetCell",
    "GetWorkspace", "GetWindow", "GetDocument", "Dproduct", "Isnontext", "GetNote", "Note", "STD", "VAR", "Dstdevp",
    "Dvarp", "Trunc", "Islogical", "Dcounta", "DeleteBar", "Unregister", "Unk", "Unk", "Usdollar", "Findb",
    "Searchb", "Replaceb", "Leftb", "Rightb", "Midb", "Lenb", "Roundup", "Rounddown", "Asc", "Dbcs", "Rank", "Unk",
    "Unk", "Address", "DAYS360", "Today", "Vdb", "Unk", "Unk", "Unk", "Unk", "Median", "Sumproduct", "Sinh", "Cosh",
    "Tanh", "Asinh", "Acosh", "Atanh", "Dget", "CreateObject", "Volatile", "LastError", "CustomUndo", "CustomRepeat",
    "FormulaConvert", "GetLinkInfo", "TextBox", "Info", "Group", "GetObject", "Db", "Pause", "Unk", "Unk", "Resume",
    "Frequency", "AddToolbar", "DeleteToolbar", "Unk", "ResetToolbar", "Evaluate", "GetToolbar", "GetTool",
    "SpellingCheck", "ErrorType", "AppTitle", "WindowTitle", "SaveToolbar", "EnableTool", "PressTool", "RegisterId",
    "GetWorkbook", "Avedev", "Betadist", "LNGAMMA", "Betainv", "Binomdist", "Chidist", "Chiinv", "Combin",
    "Confidence", "Critbinom", "Even", "Expondist", "Fdist", "Finv", "Fisher", "Fisherinv", "Floor", "Gammadist",
    "Gammainv", "Ceiling", "Hypgeomdist", "Lognormdist", "Loginv", "Negbinomdist", "Normdist", "Normsdist",
    "Norminv", "Normsinv", "Standardize", "Odd", "Permut", "Poisson", "Tdist", "Weibull", "Sumxmy2", "Sumx2my2",
    "Sumx2py2", "Chitest", "CORR", "Covar", "Forecast", "Ftest", "Intercept", "CORR", "Rsq", "Steyx", "Slope",
    "Ttest", "Prob", "SSE", "GMEAN", "HMEAN", "Sumsq", "Kurt", "Skew", "Ztest", "Large", "Small", "Quartile",
    "Percentile", "Percentrank", "Mode", "Trimmean", "Tinv", "Unk", "MovieCommand", "GetMovie", "STRCAT", "Power",
    "PivotAddData", "GetPivotTable", "GetPivotField", "GetPivotItem", "Radians", "Degrees", "Subtotal", "Sumif",
    "Countif", "Countblank", "ScenarioGet", "OptionsListsGet", "Ispmt", "Datedif", "Datestring", "Numberstring",
    "Roman", "OpenDialog", "SaveDialog",};

// Function numbers of kind "f" with their exact argument counts.
const int kFixedCounts[][2] = {
    {2, 1}, {3, 1}, {10, 0}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 0}, {20, 1}, {21, 1}, {22, 1}, {23, 1},
    {24, 1}, {25, 1}, {26, 1}, {27, 2}, {30, 2}, {31, 3}, {32, 1}, {33, 1}, {34, 0}, {35, 0}, {38, 1}, {39, 2},
    {41, 3}, {42, 3}, {43, 3}, {44, 3}, {45, 3}, {47, 3}, {48, 2}, {53, 1}, {61, 3}, {63, 0}, {65, 3}, {66, 3},
    {67, 1}, {68, 1}, {69, 1}, {71, 1}, {72, 1}, {73, 1}, {74, 0}, {75, 1}, {76, 1}, {77, 1}, {79, 2}, {80, 2},
    {83, 1}, {85, 0}, {86, 1}, {89, 0}, {90, 1}, {94, 0}, {95, 0}, {97, 2}, {98, 1}, {99, 1}, {105, 1}, {106, 1},
    {107, 1}, {111, 1}, {112, 1}, {113, 1}, {114, 1}, {117, 2}, {118, 1}, {119, 4}, {121, 1}, {126, 1}, {127, 1},
    {128, 1}, {129, 1}, {130, 1}, {131, 1}, {133, 1}, {134, 1}, {135, 1}, {136, 2}, {137, 2}, {138, 2}, {140, 1},
    {141, 1}, {142, 3}, {143, 4}, {154, 4}, {155, 4}, {156, 4}, {158, 2}, {159, 3}, {161, 1}, {162, 1}, {163, 1},
    {164, 1}, {165, 2}, {175, 2}, {176, 2}, {177, 3}, {178, 2}, {179, 1}, {184, 1}, {189, 3}, {190, 1}, {195, 3},
    {196, 3}, {198, 1}, {199, 3}, {221, 0}, {229, 1}, {230, 1}, {231, 1}, {232, 1}, {233, 1}, {234, 1}, {235, 3},
    {244, 1}, {252, 2}, {257, 1}, {261, 1}, {271, 1}, {273, 4}, {274, 2}, {275, 2}, {276, 2}, {277, 3}, {278, 3},
    {279, 1}, {280, 3}, {281, 3}, {282, 3}, {283, 1}, {284, 1}, {285, 2}, {286, 4}, {287, 3}, {288, 2}, {289, 4},
    {290, 3}, {291, 3}, {292, 3}, {293, 4}, {294, 1}, {295, 3}, {296, 1}, {297, 3}, {298, 1}, {299, 2}, {300, 3},
    {301, 3}, {302, 4}, {303, 2}, {304, 2}, {305, 2}, {306, 2}, {307, 2}, {308, 2}, {309, 3}, {310, 2}, {311, 2},
    {312, 2}, {313, 2}, {314, 2}, {315, 2}, {316, 4}, {325, 2}, {326, 2}, {327, 2}, {328, 2}, {331, 2}, {332, 2},
    {337, 2}, {342, 1}, {343, 1}, {344, 2}, {345, 3}, {346, 2}, {347, 1},};

// Function numbers of kind "v" with their usual argument counts.
const int kVariableCounts[][2] = {
    {62, 2}, {70, 2}, {125, 2}, {183, 1}, {193, 1}, {194, 1}, {197, 1}, {212, 1}, {213, 1}, {216, 2}, {219, 2},
    {220, 2}, {222, 5}, {227, 1}, {228, 2}, {243, 2}, {251, 0}, {260, 1}, {264, 0}, {265, 2}, {266, 2}, {267, 2},
    {268, 1}, {269, 1}, {270, 3}, {272, 3}, {317, 3}, {318, 1}, {319, 1}, {320, 1}, {321, 1}, {322, 1}, {323, 1},
    {324, 2}, {329, 2}, {330, 1}, {336, 1},};

}  // namespace

const char* const ExcelAddInNames[EXCEL_ADD_IN_COUNT] = {
    "ACCRINT", "ACCRINTM", "BESSELI", "BESSELJ", "BESSELK", "BESSELY", "BIN2DEC", "BIN2HEX", "BIN2OCT", "COMPLEX",
    "CONVERT", "COUPDAYBS", "COUPDAYS", "COUPDAYSNC", "COUPNCD", "COUPNUM", "COUPPCD", "CUMIPMT", "CUMPRINC",
    "DEC2BIN", "DEC2HEX", "DEC2OCT", "DELTA", "DISC", "DOLLARDE", "DOLLARFR", "DURATION", "EDATE", "EFFECT",
    "EOMONTH", "ERF", "ERFC", "FACTDOUBLE", "FVSCHEDULE", "GESTEP", "HEX2BIN", "HEX2DEC", "HEX2OCT", "IMABS",
    "IMAGINARY", "IMARGUMENT", "IMCONJUGATE", "IMCOS", "IMDIV", "IMEXP", "IMLN", "IMLOG10", "IMLOG2", "IMPOWER",
    "IMPRODUCT", "IMREAL", "IMSIN", "IMSQRT", "IMSUB", "IMSUM", "INTRATE", "ISEVEN", "ISODD", "LCM", "MDURATION",
    "MROUND", "MULTINOMIAL", "NETWORKDAYS", "NOMINAL", "OCT2BIN", "OCT2DEC", "OCT2HEX", "ODDFPRICE", "ODDFYIELD",
    "ODDLPRICE", "ODDLYIELD", "PRICE", "PRICEDISC", "PRICEMAT", "QUOTIENT", "RECEIVED", "SQRTPI", "TBILLEQ",
    "TBILLPRICE", "TBILLYIELD", "WORKDAY", "XIRR", "XNPV", "YEARFRAC", "YIELD", "YIELDDISC", "YIELDMAT",};

const std::vector<ExcelForm>& excel_forms() {
    static const std::vector<ExcelForm> forms = {
        {"HEXTONUM", "@MODULUS(@MODULUS(@HEXTONUM(t_),4294967296)+2147483648,4294967296)-2147483648",
         "@HEXTONUM(t_)"},
        {"NUMTOHEX", "@LOWER(@UPPER(@NUMTOHEX(x_)))", "@NUMTOHEX(x_)"},
        {"WORKDAY", "@WORKDAY(s_+@IF(n_<0,1,-1),@IF(n_<0,@MIN(-1,@INT(n_)),@MAX(1,@INT(n_))))", "@WORKDAY(s_,n_)"},
        {"WORKDAY", "@WORKDAY(s_+@IF(n_<0,1,-1),@IF(n_<0,@MIN(-1,@INT(n_)),@MAX(1,@INT(n_))),h_)",
         "@WORKDAY(s_,n_,h_)"},
        {"YEARFRAC",
         "@ABS(360*(@YEAR(e_)-@YEAR(s_))+30*(@MONTH(e_)-@MONTH(s_))+@IF(@DAY(e_+1)=1 #AND# @DAY(s_+1)=1 #OR# "
         "@DAY(e_)=31 #AND# @DAY(s_)>=30,30,@DAY(e_))-@IF(@DAY(s_+1)=1,30,@DAY(s_))+1)/360",
         "@YEARFRAC(s_,e_)"},
        {"YEARFRAC", "@ABS(@INT(e_)-@INT(s_)+1)/(@DATE(@YEAR(s_)+1,1,1)-@DATE(@YEAR(s_),1,1))",
         "@YEARFRAC(s_,e_,1)"},
        // ISNUMBER of an empty cell is 1 here, FALSE there.
        {"ISNUMBER", "@IF(@ISBLANK(x_),1,@ISNUMBER((x_)))", "@ISNUMBER(x_)"},
        // S and N of a range take its first cell.
        {"S", "@S(@INDEX(r_,1,1))", "@S(r_)"},
        {"N", "@IF(@ISBLANK(@INDEX(r_,1,1)),0,@N(@INDEX(r_,1,1)))", "@N(r_)"},
        // PERCENTRANK to every digit, from FREQUENCY's count of the numbers
        // up to x.
        {"PERCENTRANK",
         "@IF(@SMALL(r_,@INDEX(@FREQUENCY(r_,x_),1))=x_,@RANK(x_,r_,1)-1,@INDEX(@FREQUENCY(r_,x_),1)-1+(x_-"
         "@SMALL(r_,@INDEX(@FREQUENCY(r_,x_),1)))/(@SMALL(r_,@INDEX(@FREQUENCY(r_,x_),1)+1)-@SMALL(r_,@INDEX("
         "@FREQUENCY(r_,x_),1))))/(@COUNT?(r_)-1)",
         "@PERCENTRANK(r_,x_)"},
    };
    return forms;
}

namespace {

struct FunctionTable {
    BiffFunction rows[BIFF_FUNCTION_COUNT];
    FunctionTable() {
        for (int n = 0; n < BIFF_FUNCTION_COUNT; ++n) rows[n] = {kFunctionNames[n], n, 0, 0};
        for (const auto& row : kFixedCounts) rows[row[0]].count = row[1], rows[row[0]].kind = 'f';
        for (const auto& row : kVariableCounts) rows[row[0]].count = row[1], rows[row[0]].kind = 'v';
    }
};

const FunctionTable& function_table() {
    static const FunctionTable table;
    return table;
}

const BiffFunction kUnknownFunction = {"Unk", -1, 0, 0};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// A string constant (a sheet part begins with a quote too, but does not end with one).
bool is_quoted(const std::string& text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// One decoded piece, with what it gives as far as the tokens tell: 't' a
// text, 'n' a number, 0 either (a reference, a name, an IF).
struct Slot {
    std::string text;
    int binding = BIND_ATOM;
    char type = 0;
    // In parentheses: how the part inside binds.
    int inside = -1;
    // The cells a reference, an area or a name stands for.
    ExcelCells cells = {};
    // An atom with "+1" put after it (FIND's and COL's positions counted
    // from 1, as Excel counts them).
    bool counted_from_one = false;
};

std::string wrapped(const Slot& slot, int least) { return wrapped_slot({slot.text, slot.binding}, least); }

// What the program's function gives.
char result_type(const std::string& name) {
    const BuiltinFunction* row = find_builtin(name.c_str());
    if (!row) return 0;
    return row->result_class == RESULT_STRING ? 't' : row->result_class == RESULT_NUMBER ? 'n' : 0;
}

// The text as a number constant, when it is one.
bool constant_text(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == 0 && std::isfinite(*value);
}

// The piece with 1 added (step 1) or taken away (-1), in the text: a
// shift the other way at its end (the compiler's "- 1" or "+ 1") cancels.
std::string shifted_by_one(const Slot& slot, int step) {
    const std::string& t = slot.text;
    const char* undo = step > 0 ? "-1" : "+1";
    if (slot.binding == BIND_ADD && t.size() > 2 && t.compare(t.size() - 2, 2, undo) == 0 &&
        t[t.size() - 3] != 'E' && t[t.size() - 3] != 'e')
        return t.substr(0, t.size() - 2);
    return wrapped(slot, BIND_ADD) + (step > 0 ? "+1" : "-1");
}

// A text operand of Excel's "=" or "<>" as the program compares it
// without case: in upper case.
std::string caseless(const Slot& slot) {
    const std::string& t = slot.text;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"' &&
        t.find_first_of("\\\"", 1) == t.size() - 1) {
        bool ascii = true;
        for (unsigned char c : t) ascii = ascii && c < 128;
        if (ascii) {
            std::string out = t;
            for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return out;
        }
    }
    return "@UPPER(" + t + ")";
}

// Matches a form's text (a program formula whose words "x_" stand
// for pieces) against the text; found gets each word's piece. A word used
// twice must stand for the same piece.
bool match_form(const char* form, size_t f, const std::string& text, size_t t,
                std::vector<std::pair<std::string, std::string>>* found, int* budget) {
    if (--*budget < 0) return false;
    while (form[f] && !(form[f] >= 'a' && form[f] <= 'z' && form[f + 1] == '_')) {
        if (t >= text.size() || text[t] != form[f]) return false;
        ++f;
        ++t;
    }
    if (!form[f]) return t == text.size();
    const std::string word(form + f, 2);
    f += 2;
    for (const auto& [w, piece] : *found) {
        if (w == word)
            return text.compare(t, piece.size(), piece) == 0 &&
                   match_form(form, f, text, t + piece.size(), found, budget);
    }
    // The literal after the word, up to the next word or the end.
    size_t g = f;
    while (form[g] && !(form[g] >= 'a' && form[g] <= 'z' && form[g + 1] == '_')) ++g;
    const std::string after(form + f, g - f);
    for (size_t end = after.empty() ? text.size() : text.find(after, t + 1); end != std::string::npos && end > t;
         end = after.empty() ? std::string::npos : text.find(after, end + 1)) {
        found->push_back({word, text.substr(t, end - t)});
        if (match_form(form, f, text, end, found, budget)) return true;
        found->pop_back();
        if (after.empty()) break;
    }
    return false;
}

// The text with the form's words replaced by their pieces.
std::string fill_form(const char* form, const std::vector<std::pair<std::string, std::string>>& found) {
    std::string out;
    for (size_t f = 0; form[f]; ++f) {
        if (form[f] >= 'a' && form[f] <= 'z' && form[f + 1] == '_') {
            for (const auto& [w, piece] : found)
                if (w[0] == form[f]) out += piece;
            ++f;
        } else {
            out += form[f];
        }
    }
    return out;
}

// The program's call that a form the compiler writes for it reads as: the
// text rewritten when it is one of the forms.
bool program_call_of_form(Slot* slot) {
    for (const ExcelForm& form : excel_forms()) {
        std::vector<std::pair<std::string, std::string>> found;
        int budget = 2000;
        if (!match_form(form.decoded, 0, slot->text, 0, &found, &budget)) continue;
        slot->text = fill_form(form.call, found);
        slot->binding = BIND_ATOM;
        slot->type = result_type(form.name);
        return true;
    }
    return false;
}

// ---- The compiler's forms of the program's logic functions, and of the
// orderings of a text and a number ----

// The parts of a text between the commas outside parentheses and strings.
std::vector<std::string> top_level_parts(const std::string& text) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // The string constant whole, its escapes as they are.
            const size_t end = string_constant_end(text, i);
            parts.back() += text.substr(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// The arguments of the text when it is exactly one call "@NAME(...)" of
// the name.
bool call_arguments(const std::string& text, const std::string& name, std::vector<std::string>* args) {
    const std::string head = "@" + name + "(";
    if (text.compare(0, head.size(), head) != 0 || text.back() != ')') return false;
    const std::string inside = text.substr(head.size(), text.size() - head.size() - 1);
    // The parenthesis after the name closes at the end.
    int depth = 0;
    for (size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        if (c == '"') i = string_constant_end(inside, i);
        else if (c == '(') ++depth;
        else if (c == ')' && --depth < 0) return false;
    }
    *args = top_level_parts(inside);
    return true;
}

// The piece a form's only word stands for in the text, when the text is
// that form.
bool form_word(const char* form, const std::string& text, std::string* piece) {
    std::vector<std::pair<std::string, std::string>> found;
    int budget = 2000;
    if (!match_form(form, 0, text, 0, &found, &budget) || found.empty()) return false;
    *piece = found[0].second;
    return true;
}

// The rank of an argument's truth (-1 false, 0 unknown, 1 true) that the
// compiler writes for an argument of AND, OR, NAND, NOR and NOT (XOR: the
// rank turned over), and for a range as a whole.
const char* const kTruthRank = "@IF(@ISSTRING(x_)+@ISBLANK(x_),0,(@FLOOR(x_)=1)-(@ABS(x_)<1))";
const char* const kFalsehoodRank = "@IF(@ISSTRING(x_)+@ISBLANK(x_),0,(@ABS(x_)<1)-(@FLOOR(x_)=1))";
const char* const kRangeAndRank = "@IF(@AND(r_),@IF(@COUNT?(r_)=@ROWS(r_)*@COLS(r_),1,0),-1)";
const char* const kRangeOrRank = "@IF(@OR(r_),1,@IF(@COUNT?(r_)=@ROWS(r_)*@COLS(r_),-1,0))";
const char* const kRangeXorRank = "@IF(@COUNT?(r_)=@ROWS(r_)*@COLS(r_),(-1)^@SUM(r_),0)";

// The program's logic call of a form "@CHOOSE(rank+2-1,...)": the ranks'
// least for AND and NAND, greatest for OR and NOR, product for XOR, the
// one rank of NOT, then the program's three values in the order of the
// ranks.
bool logic_call_of_form(Slot* slot) {
    std::vector<std::string> choose;
    if (!call_arguments(slot->text, "CHOOSE", &choose) || choose.size() != 4) return false;
    const std::string& index = choose[0];
    if (index.size() <= 4 || index.compare(index.size() - 4, 4, "+2-1") != 0) return false;
    const std::string rank = index.substr(0, index.size() - 4);
    const bool straight = choose[1] == "0" && choose[2] == "-1" && choose[3] == "1";
    const bool turned = choose[1] == "1" && choose[2] == "-1" && choose[3] == "0";
    if (!straight && !turned) return false;
    std::string name;
    std::vector<std::string> ranks;
    if (call_arguments(rank, "MIN", &ranks)) name = straight ? "AND" : "NAND";
    else if (call_arguments(rank, "MAX", &ranks)) name = straight ? "OR" : "NOR";
    else if (call_arguments(rank, "PRODUCT", &ranks) && turned) name = "XOR";
    else if (turned) name = "NOT", ranks = {rank};
    else return false;
    const bool exclusive = name == "XOR", least = name == "AND" || name == "NAND";
    std::string text = "@" + name + "(";
    for (size_t i = 0; i < ranks.size(); ++i) {
        std::string argument;
        if (!form_word(exclusive ? kFalsehoodRank : kTruthRank, ranks[i], &argument) &&
            (name == "NOT" ||
             !form_word(exclusive ? kRangeXorRank : least ? kRangeAndRank : kRangeOrRank, ranks[i], &argument)))
            return false;
        text += (i ? "," : "") + argument;
    }
    *slot = {text + ")", BIND_ATOM, 'n'};
    return true;
}

// An ordering of a text and a number as the compiler writes it, the order
// of ISTEXT of the operands turned over: the program's ordering, which puts
// a text below a number.
bool ordering_of_form(Slot* slot) {
    static const char* const kOrderings[][2] = {
        {"@ISSTRING(x_)>@ISSTRING(y_)", "<"},
        {"@ISSTRING(x_)>=@ISSTRING(y_)", "<="},
        {"@ISSTRING(x_)<@ISSTRING(y_)", ">"},
        {"@ISSTRING(x_)<=@ISSTRING(y_)", ">="},
    };
    if (slot->binding != BIND_ORDER || slot->text.compare(0, 10, "@ISSTRING(") != 0) return false;
    for (const auto& ordering : kOrderings) {
        std::vector<std::pair<std::string, std::string>> found;
        int budget = 2000;
        if (!match_form(ordering[0], 0, slot->text, 0, &found, &budget) || found.size() != 2) continue;
        *slot = {found[0].second + ordering[1] + found[1].second, BIND_ORDER, 'n'};
        return true;
    }
    return false;
}

// The text is one cell reference, with or without its sheet part.
bool is_cell_reference_text(const std::string& text) {
    size_t i = 0;
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find("\".", 1);
        if (close == std::string::npos) return false;
        i = close + 2;
    }
    if (i < text.size() && text[i] == '$') ++i;
    const size_t letters = i;
    while (i < text.size() && std::isupper(static_cast<unsigned char>(text[i]))) ++i;
    if (i == letters || i - letters > 2) return false;
    if (i < text.size() && text[i] == '$') ++i;
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i > digits && i == text.size();
}

// An operand of Excel's AND, OR or NOT read as the program's operator's:
// the compiler's form of a cell that holds no number, 0 for a text or an
// empty cell, is the cell, which the operator takes so.
Slot truth_operand(const Slot& slot) {
    std::string cell;
    if (form_word("@IF(@ISSTRING(x_)+@ISBLANK(x_),0,x_)", slot.text, &cell) && is_cell_reference_text(cell))
        return {cell, BIND_ATOM};
    return slot;
}

// The program's text of a form the compiler writes beside the forms of
// excel_forms: the logic functions and the orderings of a text and a number.
bool program_text_of_form(Slot* slot) { return logic_call_of_form(slot) || ordering_of_form(slot); }

// ---- The compiler's forms of the values the program takes otherwise
// than Excel (fileio/call_meaning.h) ----

// The x of the forms of a value the program takes otherwise than Excel:
// IF(ISTEXT(x),0,x), 0 for a text, where it takes a text as the number 0;
// IF(ISTEXT(x),x,""), the empty text for a number, where it takes a
// number as the empty text.
bool value_form_of(const std::string& text, bool number, std::string* x) {
    std::vector<std::string> args;
    if (text.compare(0, 14, "@IF(@ISSTRING(") != 0 || !call_arguments(text, "IF", &args) || args.size() != 3 ||
        args[0] != "@ISSTRING(" + args[number ? 2 : 1] + ")" || args[number ? 1 : 2] != (number ? "0" : "\"\""))
        return false;
    *x = args[number ? 2 : 1];
    return true;
}
bool number_form_of(const std::string& text, std::string* x) { return value_form_of(text, true, x); }

// An operand of arithmetic in that form (in the parentheses the operand
// had), when it stands for a cell: the cell, whose text the program's
// operator takes as 0. True when it was restored: the cell's text is 0 to
// both then (the ISSTRING of the form has noted its cell's labels stored
// as numbers).
bool restore_number_operand(Slot* slot) {
    const std::string& text = slot->text;
    const bool grouped = slot->inside >= 0 && text.size() > 2 && text.front() == '(' && text.back() == ')';
    std::string cell;
    if (!number_form_of(grouped ? text.substr(1, text.size() - 2) : text, &cell) || !is_cell_reference_text(cell))
        return false;
    *slot = {grouped ? "(" + cell + ")" : cell, BIND_ATOM, 0, grouped ? BIND_ATOM : -1};
    return true;
}

// The piece is the compiler's form of a number argument, IF(ISTEXT(x),0,x)
// (in parentheses or not): a number, never a text, to Excel too.
bool in_number_form(const Slot& slot) {
    const std::string& text = slot.text;
    const bool grouped = slot.inside >= 0 && text.size() > 2 && text.front() == '(' && text.back() == ')';
    std::string x;
    return number_form_of(grouped ? text.substr(1, text.size() - 2) : text, &x);
}

// The argument of a range, or of a name that may stand for one.
bool range_text(const std::string& text) {
    if (text.find("..") != std::string::npos) return true;
    for (const std::string& name : biff_defined_names())
        if (text == name) return true;
    return false;
}

// The first argument of a call of the program's function in the forms the
// compiler writes for it: of the functions that take a text as 0, and of
// LOWER, UPPER and PROPER, which take a number as the empty text.
void restore_argument_forms(const std::string& name, std::vector<Slot>* args) {
    if (args->empty() || args->size() > 2) return;
    const bool number = takes_text_as_zero(name);
    if (!number && !((name == "LOWER" || name == "UPPER" || name == "PROPER") && args->size() == 1)) return;
    Slot& first = (*args)[0];
    const std::string& text = first.text;
    const bool grouped = first.inside >= 0 && text.size() > 2 && text.front() == '(' && text.back() == ')';
    std::string x;
    if (value_form_of(grouped ? text.substr(1, text.size() - 2) : text, number, &x) && !range_text(x))
        first = {grouped ? "(" + x + ")" : x, BIND_ATOM};
}

// No argument is a range or a name that may stand for one (a name of one
// cell is a cell).
bool all_scalar(const std::vector<Slot>& args) {
    const std::vector<std::string>& names = biff_defined_names();
    for (const Slot& arg : args) {
        if (arg.cells.single()) continue;
        if (arg.text.empty() || arg.text.find("..") != std::string::npos) return false;
        for (const std::string& n : names)
            if (arg.text == n) return false;
    }
    return true;
}

// The kind (ARG_NUMBER, ARG_LIST, ...) of argument i of Excel's call of
// the name, as the program's call (row) it reads as takes it; -1 past the
// arguments it takes. The calls read as other formulas take numbers; IRR
// takes its values first there, its guess second.
int excel_argument_type(const std::string& name, const BuiltinFunction* row, size_t count, size_t i) {
    if (is_one_of(name, {"POWER", "SQRTPI", "QUOTIENT", "LOG"})) return ARG_NUMBER;
    if (name == "IRR") return i == 0 ? static_cast<int>(ARG_MATRIX) : i == 1 ? static_cast<int>(ARG_NUMBER) : -1;
    if (!row || row->descriptor_count == 0 || count == 0) return -1;
    const size_t last = row->descriptor_count - 1U;
    const uint32_t descriptor = row->descriptors[std::min(i, last)];
    if (i > last && !(descriptor_flags(descriptor) & ARG_REPEATING)) return -1;
    return static_cast<int>(descriptor_type(descriptor));
}

// How an Excel call whose meaning differs from the program's call of the
// same purpose reads.
enum class CallReading {
    MAPPED,    // as the program's call (its arguments perhaps changed)
    REPLACED,  // as the formula given
    REFUSED,   // as no formula: the file's value stays
};

// The name Excel gives function n of the table (the program's name where
// they differ), or the add-in's.
std::string excel_name(int n, const std::string& name) {
    static const std::pair<int, const char*> kExcelNames[] = {
        {0, "COUNT"},      {5, "AVERAGE"},   {9, "COLUMN"},   {12, "STDEV"},   {14, "FIXED"},
        {30, "REPT"},      {32, "LEN"},      {46, "VAR"},     {77, "COLUMNS"}, {127, "ISTEXT"},
        {148, "INDIRECT"}, {163, "MDETERM"}, {164, "MINVERSE"}, {165, "MMULT"}, {169, "COUNTA"},
        {193, "STDEVP"},   {194, "VARP"},    {271, "GAMMALN"}, {307, "CORREL"}, {312, "PEARSON"},
        {318, "DEVSQ"},    {319, "GEOMEAN"}, {320, "HARMEAN"}, {336, "CONCATENATE"}};
    for (const auto& [number, excel] : kExcelNames)
        if (number == n) return excel;
    return name;
}

// The text of a string constant without escapes.
bool plain_text_constant(const Slot& slot, std::string* text) {
    const std::string& t = slot.text;
    if (slot.type != 't' || !is_quoted(t) || t.find_first_of("\\\"", 1) != t.size() - 1) return false;
    *text = t.substr(1, t.size() - 2);
    return true;
}

// The text is "(x)*-1", x in the parentheses as a whole: x in *inner.
bool negated_in_parentheses(const std::string& text, std::string* inner) {
    const std::string tail = ")*-1";
    if (text.size() < tail.size() + 2 || text[0] != '(' ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const size_t close = text.size() - tail.size();
    int depth = 0;
    for (size_t i = 0; i < close; ++i) {
        const char c = text[i];
        if (c == '"') i = string_constant_end(text, i);
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return false;  // the first parenthesis closes before the end
    }
    if (depth != 1) return false;
    *inner = text.substr(1, close - 1);
    return true;
}

// A piece whose value may change from one computation to the next.
bool is_changing(const std::string& text) {
    for (const char* call : {"@RAND", "@NOW", "@TODAY"})
        if (text.find(call) != std::string::npos) return true;
    return false;
}

// The decoding of one token string.
struct Decoder {
    int workbook;
    int version;
    int row;      // 1-based base cell of relative tokens
    int column;
    std::vector<Slot> stack;
    bool external = false;
    bool undecodable = false;
    BiffFormulaMeaning meaning;
    // The pieces whose meaning differs from the program's own reading of
    // the tokens read as Excel computes them (a string constant in a
    // number's place that spells a number as the number, FACT of the whole
    // part, LARGE's and SMALL's position upward); and some were.
    bool excel_readings = true;
    bool read_as_excel = false;

    void push(std::string text, int binding = BIND_ATOM, char type = 0) {
        stack.push_back({std::move(text), binding, type});
    }
    // A reference or an area: its rows from row words (bits 0-13), sheets
    // the program's (0 the formula's own; no last sheet: the first).
    void push_cells(std::string text, int sheet, unsigned row_word1, unsigned row_word2, int column1, int column2,
                    int last_sheet = -1) {
        Slot slot{std::move(text), BIND_ATOM};
        ExcelCells& c = slot.cells;
        c.named = true;
        c.sheet1 = sheet;
        c.sheet2 = last_sheet < 0 ? sheet : last_sheet;
        c.row1 = static_cast<int>(row_word1 & 0x3FFF) + 1;
        c.row2 = static_cast<int>(row_word2 & 0x3FFF) + 1;
        c.column1 = column1 & 0xFF;
        c.column2 = column2 & 0xFF;
        if (c.sheet1 > c.sheet2) std::swap(c.sheet1, c.sheet2);
        if (c.row1 > c.row2) std::swap(c.row1, c.row2);
        if (c.column1 > c.column2) std::swap(c.column1, c.column2);
        stack.push_back(std::move(slot));
    }
    // A name of the workbook, with the cells it stands for.
    void push_name(const std::string& name) {
        Slot slot{name, BIND_ATOM};
        RangeRef range;
        if (find_range_name(workbook, name.c_str(), &range) && range_is_valid(range)) {
            ExcelCells& c = slot.cells;
            c.named = true;
            c.sheet1 = range_sheet1(range);
            c.sheet2 = range_is_single_cell(range) ? c.sheet1 : range_sheet2(range);
            c.row1 = range.row1;
            c.row2 = range_is_single_cell(range) ? range.row1 : range.row2;
            c.column1 = range.col1;
            c.column2 = range_is_single_cell(range) ? range.col1 : range.col2;
        }
        stack.push_back(std::move(slot));
    }
    void add_check(ExcelCallCheck check) { meaning.checks.push_back(std::move(check)); }
    // A string constant in the place of a number (an operand of arithmetic,
    // a number argument) that spells a number whole is that number to
    // Excel.
    void as_number(Slot* slot) {
        std::string spelled;
        double number = 0;
        if (!excel_readings || !plain_text_constant(*slot, &spelled) || !spells_number(spelled, &number) ||
            !std::isfinite(number))
            return;
        char text[64];
        format_shortest_number(text, sizeof text, number);
        *slot = {text, std::signbit(number) ? BIND_PREFIX : BIND_ATOM, 'n'};
        read_as_excel = true;
    }
    // A check of the cells the tokens name: a look at them, which needs no
    // text (one of an operation names the formula in its reason), unless
    // the caller settles it as the formula is read.
    void note_look(ExcelValueCheck kind, const Slot& slot, const std::string& call, int message) {
        if (meaning.look_holds && meaning.look_holds(meaning.caller, kind, slot.cells)) return;
        add_check({kind, {}, message ? std::string() : call, {}, message, slot.cells});
    }
    // What Excel takes as a number in the piece and the program may not: a
    // text that spells one (the program takes a text as 0, and refuses a
    // string constant). A check of the cell, of the value the piece
    // computes, or (a string constant) of none: Excel's value stands.
    // Excel's name of the call, or with message the operation, for the
    // reason.
    void note_number_operand(const Slot& slot, const std::string& call, int message = FN_ERR_NON_NUM_OPRND) {
        if (slot.type == 'n' || slot.text.empty()) return;
        std::string spelled;
        if (plain_text_constant(slot, &spelled)) {
            if (excel_may_read_as_number(spelled))
                add_check({ExcelValueCheck::REFUSED, {slot.text}, call, {}, message});
            return;
        }
        if (slot.cells.single()) note_look(ExcelValueCheck::NUMBER_OPERAND, slot, call, message);
        else if (!slot.cells.named)
            add_check({ExcelValueCheck::NUMBER_OPERAND, {slot.text}, call, {}, message});
    }
    // An operand Excel's plus sign gives as it is: a text (or a label
    // stored as a number) differs from the program's number.
    void note_untouched_operand(const Slot& slot, const std::string& operation) {
        if (slot.type == 'n' || slot.type == 't' || slot.text.empty()) return;
        if (slot.cells.single()) note_look(ExcelValueCheck::NO_TEXT, slot, operation, FN_ERR_NON_NUM_OPRND);
        else if (!slot.cells.named)
            add_check({ExcelValueCheck::NO_TEXT, {slot.text}, operation, {}, FN_ERR_NON_NUM_OPRND});
    }
    // Cells Excel takes a label of as a text (comparisons, the calls that
    // take the numbers of cells and ranges).
    void note_no_label(const Slot& slot, const std::string& call, int message = 0) {
        if (slot.type == 'n' || slot.type == 't' || !slot.cells.named) return;
        note_look(ExcelValueCheck::NO_LABEL, slot, call, message);
    }
    // A cell a join takes the text of: its number in digits there, as it
    // shows here.
    void note_shown_digits(const Slot& slot, const std::string& operation) {
        if (slot.type == 't' || !slot.cells.single()) return;
        note_look(ExcelValueCheck::SHOWN_DIGITS, slot, operation, FN_ERR_OPRND_OF_AMPSD);
    }

    // A piece whose text may be one of the compiler's forms.
    void push_form(Slot slot) {
        const std::string written = slot.text;
        if (program_call_of_form(&slot)) drop_replaced_calls(written, slot.text);
        else if (program_text_of_form(&slot)) drop_form_checks(written);
        stack.push_back(std::move(slot));
    }
    // A form read as the program's call leaves out the calls it is built
    // of: the checks that would put an equivalent in place of one of them
    // go with it.
    void drop_replaced_calls(const std::string& written, const std::string& read) {
        auto replaced = [&](const ExcelCallCheck& check) {
            if (check.kind != ExcelValueCheck::SAME && check.kind != ExcelValueCheck::EARLY_SERIAL) return false;
            if (check.arguments.empty()) return false;
            const std::string& call = check.arguments[0];
            return written.find(call) != std::string::npos && read.find(call) == std::string::npos;
        };
        auto& checks = meaning.checks;
        checks.erase(std::remove_if(checks.begin(), checks.end(), replaced), checks.end());
    }
    // The checks of the calls a logic form is built of (the AND or OR of a
    // range's rank, the PRODUCT of XOR's ranks) judged them alone, as
    // Excel's calls; the form computes the program's call whatever they
    // give, so they go with the form.
    void drop_form_checks(const std::string& written) {
        auto scaffolding = [&](const ExcelCallCheck& check) {
            if (check.kind == ExcelValueCheck::LOGIC && check.arguments.size() == 1)
                return written.find("@IF(@" + check.call + "(" + check.arguments[0] + "),") != std::string::npos;
            if (check.kind != ExcelValueCheck::SOME_NUMBER || check.call != "PRODUCT") return false;
            std::string piece;
            for (const std::string& argument : check.arguments)
                if (written.find(argument) == std::string::npos ||
                    !(form_word(kFalsehoodRank, argument, &piece) || form_word(kRangeXorRank, argument, &piece)))
                    return false;
            return true;
        };
        auto& checks = meaning.checks;
        checks.erase(std::remove_if(checks.begin(), checks.end(), scaffolding), checks.end());
    }
    bool pop(Slot* out) {
        if (stack.empty()) return false;
        *out = std::move(stack.back());
        stack.pop_back();
        return true;
    }

    // The name of the program's sheet of the file's sheet index, quoted for
    // a sheet part; false when the import left that sheet out.
    bool sheet_part(unsigned index, std::string* out, bool* not_loaded) {
        const std::vector<int>& map = biff_sheet_map();
        *not_loaded = false;
        if (index >= map.size() || map[index] == 0) return false;
        if (map[index] < 0) {
            *not_loaded = true;
            return false;
        }
        // The sheet part the workbook's naming reads (letters while a file
        // is read), always quoted, with "." in place of the "!" that Lotus
        // mode refuses.
        char prefix[1024];
        if (!sheet_prefix_text(workbook, map[index], prefix, sizeof prefix)) return false;
        std::string part(prefix);
        if (part.empty() || part.back() != '!') return false;
        part.pop_back();
        if (part[0] == '$') part.erase(0, 1);
        if (part.empty()) return false;
        if (part[0] != '"') part = "\"" + part + "\"";
        *out = part + ".";
        return true;
    }

    // A relative row word of a shared formula made absolute from the base
    // cell (Excel wraps such offsets around the sheet).
    unsigned relative_row(unsigned word) const {
        if (!(word & 0x8000)) return word;
        int offset = word & 0x3FFF;
        if (offset & 0x2000) offset -= 0x4000;
        const unsigned r = static_cast<unsigned>((row - 1 + offset) & 0x3FFF);
        return (word & 0xC000) | r;
    }
    int relative_column(unsigned word, int byte) const {
        if (!(word & 0x4000)) return byte;
        return (column + static_cast<int8_t>(byte)) & 0xFF;
    }

    bool call(int number, int count);
    CallReading excel_meaning(int number, const std::string& name, std::vector<Slot>* args, Slot* replaced);
};

// Excel's calls whose meaning differs from the program's call they map to
// for some arguments: the arguments made the program's where a formula
// computes Excel's value whatever they hold, a check of the values the
// mapping holds for (fileio/xls_meaning.h), another formula, or none.
CallReading Decoder::excel_meaning(int n, const std::string& name, std::vector<Slot>* arguments, Slot* replaced) {
    std::vector<Slot>& args = *arguments;
    const size_t k = args.size();
    const std::string excel = excel_name(n, name);
    auto refused = [&] {
        // The formula is not read: nothing to check.
        meaning.computed_otherwise = excel;
        meaning.checks.clear();
        return CallReading::REFUSED;
    };
    auto check = [&](ExcelValueCheck kind, std::vector<std::string> texts, std::string form = {}) {
        add_check({kind, std::move(texts), excel, std::move(form), 0});
    };
    auto replace = [&](std::string text, int binding, char type) {
        *replaced = {std::move(text), binding, type};
        return CallReading::REPLACED;
    };
    auto call_text = [](const std::string& function, const std::vector<std::string>& parts) {
        std::string text = "@" + function + "(";
        for (size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
        return text + ")";
    };
    double number = 0;

    // Excel reads a text written into a number's place as the number (or
    // the date) it spells, else fails; the program takes it as 0 or
    // refuses it. A label stored as a number is a text to the calls that
    // take the numbers of cells and ranges, which pass texts over.
    const BuiltinFunction* row = find_builtin(name == "TRUNC" && k == 1 ? "INT" : name.c_str());
    // (A date or time text given to the functions of a date or time reads
    // through DATEVALUE or TIMEVALUE, below.)
    const bool dated = is_one_of(name, {"HOUR", "MINUTE", "SECOND", "DAY", "DAYS360", "EDATE", "EOMONTH", "MONTH",
                                        "WEEKDAY", "YEAR"});
    const bool logic = is_one_of(name, {"IF", "AND", "OR", "NOT"});
    for (size_t i = 0; i < k && !logic; ++i) {
        const int type = excel_argument_type(name, row, k, i);
        if (type < 0) break;
        Slot& arg = args[i];
        std::string spelled;
        if (type == ARG_NUMBER && name != "MATCH") {
            if ((dated && is_quoted(arg.text)) || in_number_form(arg)) continue;
            as_number(&arg);
            // A text that spells no number gives #VALUE!; the program's
            // call computes a value (0 for the text) or an error.
            if (plain_text_constant(arg, &spelled)) check(ExcelValueCheck::REFUSED, {arg.text});
            else note_number_operand(arg, excel, 0);
        } else if (type == ARG_LIST) {
            // A text given (not a cell's) counts as the number it spells.
            as_number(&arg);
            if (plain_text_constant(arg, &spelled)) check(ExcelValueCheck::REFUSED, {arg.text});
            note_no_label(arg, excel);
        } else if (type == ARG_RANGE || type == ARG_MATRIX ||
                   (type == ARG_ANY && is_one_of(name, {"ISNUMBER", "ISSTRING"}))) {
            note_no_label(arg, excel);
        }
    }

    if ((name == "AND" || name == "OR") && k >= 1) {
        // Excel's AND and OR pass over the cells without a number and take
        // any number but 0 as true; the program's operators take an empty
        // cell as 0, its functions (of a range) numbers other than 0 and 1
        // as unknown. Read as below, checked against Excel's truth.
        std::vector<std::string> texts;
        std::string program;
        const bool scalar = k >= 2 && all_scalar(args);
        for (size_t i = 0; i < k; ++i) {
            // The compiler's form of a cell that holds no number (0 for a
            // text or an empty cell) is the cell to the program's operator,
            // and the cell plus 0 to Excel's truth.
            const Slot operand = truth_operand(args[i]);
            texts.push_back(operand.text == args[i].text ? args[i].text : operand.text + "+0");
            if (scalar) program += (i ? (name == "AND" ? " #AND# " : " #OR# ") : "") +
                                   wrapped(operand, name == "AND" ? BIND_AND + 1 : BIND_OR + 1);
        }
        if (!scalar) program = call_text(name, texts);
        check(ExcelValueCheck::LOGIC, texts, program);
    } else if (name == "ISNUMBER" && k == 1 && is_cell_reference_text(args[0].text)) {
        check(ExcelValueCheck::FILLED, {args[0].text});
    } else if ((name == "LOWER" || name == "UPPER" || name == "PROPER") && k == 1) {
        // A number gives its digits there, the empty text here.
        if (args[0].type == 'n') check(ExcelValueCheck::REFUSED, {args[0].text});
        else if (name == "PROPER") check(ExcelValueCheck::PROPER, {args[0].text});
        else if (args[0].type != 't') check(ExcelValueCheck::TEXT, {args[0].text});
    } else if (name == "IRR" && k >= 1) {
        check(ExcelValueCheck::NUMBERS_ONLY, {args[0].text});
    } else if (name == "NPV") {
        // Excel's NPV of single values has no equivalent here.
        if (k != 2 || all_scalar({args[1]})) return refused();
        check(ExcelValueCheck::NUMBERS_ONLY, {args[1].text});
    } else if (name == "PRODUCT") {
        bool constant = false;
        std::vector<std::string> texts;
        for (const Slot& arg : args) {
            constant = constant || constant_text(arg.text, &number);
            texts.push_back(arg.text);
        }
        if (!constant) check(ExcelValueCheck::SOME_NUMBER, texts);
    } else if (name == "DATE" && k == 3) {
        // Excel takes a year below 1900 as years after 1900.
        if (constant_text(args[0].text, &number)) {
            if (number >= 0 && number < 1900) args[0] = {std::to_string(static_cast<long>(number) + 1900), BIND_ATOM, 'n'};
        } else {
            const std::string year = wrapped(args[0], BIND_ORDER + 1);
            check(ExcelValueCheck::SAME, {call_text("DATE", {args[0].text, args[1].text, args[2].text})},
                  call_text("DATE", {"@IF(" + year + "<1900," + wrapped(args[0], BIND_ADD) + "+1900," + args[0].text +
                                         ")",
                                     args[1].text, args[2].text}));
        }
    } else if ((name == "LARGE" || name == "SMALL") && k == 2) {
        // Excel takes a fractional position upward, the program downward.
        if (constant_text(args[1].text, &number)) {
            if (number != std::trunc(number) && number > 0 && excel_readings) {
                char text[64];
                format_shortest_number(text, sizeof text, std::ceil(number));
                args[1] = {text, BIND_ATOM, 'n'};
                read_as_excel = true;
            }
        } else {
            check(ExcelValueCheck::SAME, {call_text(name, {args[0].text, args[1].text})},
                  call_text(name, {args[0].text, "-@FLOOR(-" + wrapped(args[1], BIND_POWER) + ")"}));
        }
    } else if (name == "STRING") {
        // Excel's FIXED: without no_commas TRUE the number's thousands are
        // separated, with it the program's STRING, which rounds halves as
        // the C library does and writes -0.
        if (k < 1 || k > 3) return refused();
        const std::string places = k >= 2 && !args[1].text.empty() ? args[1].text : "2";
        bool commas = true;
        if (k == 3 && !args[2].text.empty()) {
            if (args[2].text == "@TRUE" || (constant_text(args[2].text, &number) && number != 0)) commas = false;
            else if (!(args[2].text == "@FALSE" || (constant_text(args[2].text, &number) && number == 0)))
                return refused();
        }
        const std::string rounded = "@ROUND(" + args[0].text + "," + places + ")";
        if (!commas) {
            args = {args[0], {places, BIND_ATOM, 'n'}};
            check(ExcelValueCheck::SAME, {call_text("STRING", {args[0].text, places})},
                  call_text("STRING", {rounded + "+0", places}));
            return CallReading::MAPPED;
        }
        if (is_changing(args[0].text) || is_changing(places)) return refused();
        return replace("@IF(" + rounded + "<0,\"-\",\"\")&@FORMAT(\"COMMA\"," + places + ",@ABS(" + rounded + "))",
                       BIND_CAT, 't');
    } else if (name == "RATE") {
        // Excel's RATE of an annuity with payments has no equivalent here;
        // without payments its type and guess change nothing.
        if (k < 4 || k > 6 || (args[1].text != "0" && !args[1].text.empty())) return refused();
        args[1] = {"0", BIND_ATOM, 'n'};
        for (size_t i = 4; i < k; ++i)
            if (!constant_text(args[i].text, &number)) return refused();
        args.resize(4);
    } else if ((name == "VLOOKUP" || name == "HLOOKUP") && k == 4) {
        // An exact match has no equivalent here.
        if (!(args[3].text == "@TRUE" || (constant_text(args[3].text, &number) && number != 0))) return refused();
        args.pop_back();
    } else if (name == "POWER" && k == 2) {
        // Not a function of the program's: its operator.
        return replace(wrapped(args[0], BIND_POWER) + "^" + wrapped(args[1], BIND_POWER + 1), BIND_POWER, 'n');
    } else if (name == "LOG" && k == 2) {
        return replace("@LN(" + args[0].text + ")/@LN(" + args[1].text + ")", BIND_MULTIPLY, 'n');
    } else if ((name == "LEFT" || name == "RIGHT") && k == 1) {
        args.push_back({"1", BIND_ATOM, 'n'});
    } else if (name == "SUMPRODUCT" && k == 1) {
        return replace(call_text("SUM", {args[0].text}), BIND_ATOM, 'n');
    } else if (name == "PERCENTRANK") {
        // Excel cuts the rank to its digits (3 unless given); 15 digits are
        // all a number holds.
        double digits = 3;
        if (k == 3 && !constant_text(args[2].text, &digits)) return refused();
        if (k < 2 || k > 3 || digits < 1) return refused();
        const std::string rank = call_text(name, {args[0].text, args[1].text});
        args.resize(2);
        if (digits >= 15) return CallReading::MAPPED;
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.0f", std::pow(10.0, std::trunc(digits)));
        const std::string cut = "@INT(@ROUND(" + rank + "*" + scale + ",9))/" + scale;
        if (k == 3) return replace(cut, BIND_MULTIPLY, 'n');
        // The program's own rank goes out without digits: where it has no
        // more than three it stays the program's call.
        check(ExcelValueCheck::SAME, {rank}, cut);
    } else if (name == "STRCAT") {
        // Excel's CONCATENATE of a range takes one of its cells, the
        // program's STRCAT joins them all.
        if (!all_scalar(args)) check(ExcelValueCheck::REFUSED, {});
        std::vector<std::string> texts;
        for (const Slot& arg : args)
            if (arg.type != 't') texts.push_back(arg.text);
        if (!texts.empty()) check(ExcelValueCheck::DIGITS, texts);
        // A cell joins by its number's digits there, by what it shows here.
        for (const Slot& arg : args)
            if (arg.type != 't' && arg.cells.single()) note_look(ExcelValueCheck::SHOWN_DIGITS, arg, excel, 0);
    } else if (name == "VALUE" && k == 1 && args[0].type != 'n') {
        check(ExcelValueCheck::NUMBER_TEXT, {args[0].text});
    } else if (is_one_of(name, {"DAY", "MONTH", "YEAR"}) && k == 1 && !args[0].text.empty() &&
               !is_quoted(args[0].text)) {
        // Excel counts 1900 as a leap year: a serial before 1 March 1900
        // names the day after the program's, 60 its 29 February.
        if (!constant_text(args[0].text, &number) || (number >= 1 && number < 61)) {
            std::string form = call_text(name, {wrapped(args[0], BIND_ADD) + "+(" +
                                                wrapped(args[0], BIND_ORDER + 1) + "<60)"});
            if (name == "DAY") form = "@IF(@INT(" + args[0].text + ")=60,29," + form + ")";
            // A serial that changes from one computation to the next reads
            // through the equivalent at once.
            if (is_changing(args[0].text)) return replace(form, BIND_ATOM, 'n');
            add_check({ExcelValueCheck::EARLY_SERIAL, {call_text(name, {args[0].text})}, excel, form, 0,
                       args[0].cells.single() ? args[0].cells : ExcelCells{}});
        }
    } else if (name == "FREQUENCY" && k == 2) {
        // Excel's bins in any order, the program's in ascending order.
        check(ExcelValueCheck::ASCENDING, {args[1].text});
    }
    return CallReading::MAPPED;
}

bool Decoder::call(int n, int count) {
    if (count < 0 || static_cast<size_t>(count) > stack.size()) return false;
    std::string name;
    size_t base = stack.size() - count;
    if (n == 255) {
        // An add-in: its name is the operand below the arguments.
        if (count < 1) return false;
        name = upper(stack[base].text);
        ++base;
    } else {
        name = upper(biff_function(n).name);
    }
    std::vector<Slot> args(stack.begin() + static_cast<long>(base), stack.end());
    const size_t popped = stack.size() - (n == 255 ? base - 1 : base);
    const std::string excel = excel_name(n, name);
    Slot replaced;
    switch (excel_meaning(n, name, &args, &replaced)) {
        case CallReading::REFUSED: return false;
        case CallReading::REPLACED:
            stack.resize(stack.size() - popped);
            push_form(std::move(replaced));
            return true;
        case CallReading::MAPPED: break;
    }
    const size_t a = args.size();
    if (name == "UNK") trace_text(11, "unk n=%d ", n);

    // An argument with a correction of its origin; the argument keeps its
    // meaning whatever it binds.
    // A shift back of one that the program's own file put on (its "+1")
    // cancels, so that the program's call comes back as it went out.
    auto shifted = [](const Slot& arg, const char* correction) {
        if (std::strcmp(correction, "-1") == 0) return Slot{shifted_by_one(arg, -1), BIND_ADD};
        return Slot{wrapped(arg, BIND_ADD) + correction, BIND_ADD};
    };
    // The functions Excel computes otherwise than the program's of the same
    // name: the program's equivalent, or false (the cached value stays)
    // where it has none.
    auto done = [&](std::string text, int binding = BIND_ATOM, char type = 0) {
        stack.resize(stack.size() - popped);
        push_form({std::move(text), binding, type});
        return true;
    };
    auto joined = [&](const char* function, std::initializer_list<std::string> parts) {
        std::string text = std::string("@") + function + "(";
        bool first = true;
        for (const std::string& part : parts) {
            if (!first) text += ",";
            text += part;
            first = false;
        }
        return text + ")";
    };
    if (name == "TREND") {
        // Excel's TREND(known y, known x, new x) is the program's TREND(new
        // x, known x, known y); Excel's defaults have no equivalent.
        if (a != 3) return false;
        return done(joined("TREND", {args[2].text, args[1].text, args[0].text}));
    }
    if (name == "WORKDAY") {
        // Excel's WORKDAY counts from the day after the start (before, going
        // back), and a count of 0 gives the start day itself.
        if (a < 2 || a > 3) return false;
        const std::string holidays = a == 3 ? "," + args[2].text : "";
        Slot plain{"@WORKDAY(" + args[0].text + "," + args[1].text + holidays + ")", BIND_ATOM, 'n'};
        if (program_call_of_form(&plain)) return done(plain.text, plain.binding, 'n');
        double days = 0;
        if (constant_text(args[1].text, &days)) {
            if (std::trunc(days) == 0) return done("@INT(" + args[0].text + ")", BIND_ATOM, 'n');
            return done("@WORKDAY(" + shifted_by_one(args[0], days > 0 ? 1 : -1) + "," + args[1].text + holidays + ")",
                        BIND_ATOM, 'n');
        }
        const std::string& day = args[0].text;
        const std::string count = wrapped(args[1], BIND_ORDER + 1);
        return done("@IF(@INT(" + args[1].text + ")=0,@INT(" + day + "),@WORKDAY(" + wrapped(args[0], BIND_ADD) +
                        "+@IF(" + count + "<0,-1,1)," + args[1].text + holidays + "))",
                    BIND_ATOM, 'n');
    }
    if (name == "YEARFRAC") {
        // Excel's YEARFRAC counts one day less than the program's; with
        // basis 2 or 3 the program's of the day before the end computes the
        // same. Excel's 30/360 and actual/actual counts have no equivalent.
        double basis = 0;
        if (a != 3 || !constant_text(args[2].text, &basis) || (basis != 2 && basis != 3)) return false;
        return done(joined("YEARFRAC", {args[0].text, shifted_by_one(args[1], -1), args[2].text}), BIND_ATOM, 'n');
    }
    if (name == "HEX2DEC") {
        // 40 bits there, 32 signed bits here: the same number for up to 8
        // digits.
        if (a != 1) return false;
        return done("@MODULUS(@HEXTONUM(" + args[0].text + "),4294967296)", BIND_ATOM, 'n');
    }
    if (name == "DEC2HEX") {
        // Upper case and 40 bits there (a negative number has 10 digits),
        // lower case and 32 bits here; a number of places has no
        // equivalent.
        if (a != 1) return false;
        std::vector<std::pair<std::string, std::string>> found;
        int budget = 2000;
        if (match_form("@MODULUS(@INT(x_),4294967296)", 0, args[0].text, 0, &found, &budget))
            return done("@UPPER(@NUMTOHEX(" + found[0].second + "))", BIND_ATOM, 't');
        double number = 0;
        if (constant_text(args[0].text, &number)) {
            if (number >= 0 && number < 2147483648.0)
                return done("@UPPER(@NUMTOHEX(" + args[0].text + "))", BIND_ATOM, 't');
            // 32 bits here, 40 there.
            if (number < -2147483648.0 || number >= 4294967296.0) {
                meaning.computed_otherwise = "DEC2HEX";
                return false;
            }
        }
        // A number of 32 bits or more is refused here (NUMTOHEX's error),
        // not taken less 2^32.
        const std::string compared = wrapped(args[0], BIND_ORDER + 1);
        return done("@IF(" + compared + "<0,\"FF\",\"\")&@UPPER(@NUMTOHEX(@IF(" + compared + ">=2147483648 #AND# " +
                        compared + "<4294967296," + wrapped(args[0], BIND_ADD) + "-4294967296," + args[0].text + ")))",
                    BIND_CAT, 't');
    }
    // Excel's INT rounds down (the program's FLOOR), its TRUNC truncates
    // (the program's INT), its MOD takes the sign of y (the program's
    // MODULUS).
    else if (name == "INT") name = "FLOOR";
    else if (name == "TRUNC" && a == 1) name = "INT";
    else if (name == "MOD") name = "MODULUS";
    // Excel's MATCH without a type finds the largest value not above the
    // value; the program's needs the type 1 for that.
    if (name == "MATCH" && a == 2) args.push_back({"1", BIND_ATOM});
    std::string sign;
    if (is_one_of(name, {"CUMIPMT", "CUMPRINC", "IPMT", "PPMT", "PMT", "PV"})) sign = "-";
    if (name == "DDB" && a == 5 && args[4].text == "2") args.pop_back();
    if (name == "FIND") {
        if (a > 2) args[2] = shifted(args[2], "-1");
        else if (a == 2) args.push_back({"0", BIND_ATOM});
    }
    if (name == "CHOOSE" && a >= 1) args[0] = shifted(args[0], "-1");
    if ((name == "MID" || name == "REPLACE") && a > 1) args[1] = shifted(args[1], "-1");
    if ((name == "HLOOKUP" || name == "VLOOKUP") && a > 2) args[2] = shifted(args[2], "-1");
    if (name == "FV" && a > 2) {
        // The program's own file writes the payment as (p)*-1: p again.
        std::string payment;
        if (negated_in_parentheses(args[2].text, &payment)) args[2] = {payment, BIND_ATOM};
        else args[2] = {"(" + args[2].text + ")*-1", BIND_MULTIPLY};
    }
    if (name == "FACT" && a >= 1 && excel_readings) {
        args[0] = {"@INT(" + args[0].text + ")", BIND_ATOM};
        read_as_excel = true;
    }
    // A string constant given for a date or a time: the date or the time it
    // spells (as a text in a number's place, as_number).
    auto spelled = [&](Slot* arg, const char* function) {
        if (!excel_readings || !is_quoted(arg->text)) return;
        *arg = {std::string("@") + function + "(" + arg->text + ")", BIND_ATOM};
        read_as_excel = true;
    };
    if (is_one_of(name, {"HOUR", "SECOND", "MINUTE"}) && a >= 1) spelled(&args[0], "TIMEVALUE");
    if (is_one_of(name, {"DAY", "DAYS360", "EDATE", "EOMONTH", "MONTH", "WEEKDAY", "YEAR"}) && a >= 1) {
        spelled(&args[0], "DATEVALUE");
        if (name == "DAYS360" && a > 1) spelled(&args[1], "DATEVALUE");
    }

    restore_argument_forms(name, &args);
    const size_t k = args.size();
    std::string text;
    if (name == "IRR") {
        if (k < 1) return false;
        text = "@IRR(" + (k >= 2 ? args[1].text : std::string("10%")) + "," + args[0].text + ")";
    } else if (name == "XIRR") {
        if (k < 2) return false;
        text = "@XIRR(" + (k >= 3 ? args[2].text : std::string("10%")) + "," + args[0].text + "," + args[1].text + ")";
    } else if (name == "QUOTIENT") {
        if (k < 2) return false;
        text = "@INT(" + wrapped(args[0], BIND_MULTIPLY) + "/" + wrapped(args[1], BIND_PREFIX) + ")";
    } else if (name == "RATE" && k >= 4 && args[1].text == "0" && (k == 4 || (k == 5 && args[4].text == "0"))) {
        // Excel's RATE(periods, 0, present value, future value) is the
        // program's RATE(future value, -present value, periods).
        Slot present = args[2];
        if (present.inside == BIND_POWER) present = {present.text.substr(1, present.text.size() - 2), BIND_POWER};
        const std::string negated = present.binding == BIND_PREFIX && present.text[0] == '-'
                                        ? present.text.substr(1)
                                        : "-" + wrapped(present, BIND_POWER);
        text = "@RATE(" + args[3].text + "," + negated + "," + args[0].text + ")";
    } else if ((name == "AND" || name == "OR") && k >= 2 && all_scalar(args)) {
        // Excel's AND and OR of values take any number other than 0 as
        // true, as the program's operators do (its functions take numbers
        // other than 0 and 1 as unknown).
        const int level = name == "AND" ? BIND_AND : BIND_OR;
        for (size_t i = 0; i < k; ++i) {
            if (i) text += name == "AND" ? " #AND# " : " #OR# ";
            text += wrapped(truth_operand(args[i]), level + 1);
        }
        stack.resize(stack.size() - popped);
        push(std::move(text), level);
        return true;
    } else if (name == "NOT" && k == 1 && all_scalar(args)) {
        text = "#NOT#" + wrapped(truth_operand(args[0]), BIND_POWER);
        stack.resize(stack.size() - popped);
        push(std::move(text), BIND_PREFIX);
        return true;
    } else if (name == "FORECAST") {
        if (k < 3) return false;
        text = "@" + name + "(" + args[0].text + "," + args[2].text + "," + args[1].text + ")";
    } else if (name == "SQRTPI" && k == 1) {
        text = "@SQRT(@PI()*" + wrapped(args[0], BIND_PREFIX) + ")";
    } else if (is_one_of(name, {"PV", "FV", "PMT"}) && k == 3) {
        text = sign + "@" + name + "(" + args[2].text + "," + args[0].text + "," + args[1].text + ")";
    } else {
        // A call of the program's function with arguments it does not take
        // (Excel's optional ones) computes no value of the file's.
        if (const BuiltinFunction* row = find_builtin(name.c_str())) {
            if (builtin_argument_count_misfit(row, static_cast<int>(k))) {
                meaning.computed_otherwise = excel;
                return false;
            }
        }
        text = sign + "@" + name + "(";
        for (size_t i = 0; i < k; ++i) {
            if (i) text += ",";
            text += args[i].text;
        }
        text += ")";
    }
    stack.resize(stack.size() - popped);
    int binding = sign.empty() ? BIND_ATOM : BIND_PREFIX;
    if (name == "FIND" || name == "COL") {
        text += "+1";
        binding = BIND_ADD;
    }
    // An IF gives a text when both its branches do.
    const char type = name == "IF" && k == 3 && args[1].type == args[2].type ? args[1].type : result_type(name);
    push_form({std::move(text), binding, type});
    stack.back().counted_from_one = (name == "FIND" || name == "COL") && sign.empty();
    return true;
}

const char* const kOperators[21] = {nullptr, nullptr, nullptr, "+", "-", "*", "/", "^", "&", "<", "<=",
                                    "=",     ">=",    ">",     "<>", " ", ",", ":", "+", "-", "%"};
// The binding of each binary operator's result. Excel's reference
// operators (intersection, union, range) have no spelling the program
// reads; their texts stay as they are.
const int kBindings[18] = {0,         0,         0,          BIND_ADD,   BIND_ADD,   BIND_MULTIPLY,
                           BIND_MULTIPLY, BIND_POWER, BIND_CAT, BIND_ORDER, BIND_ORDER, BIND_EQUAL,
                           BIND_ORDER,    BIND_ORDER, BIND_EQUAL, BIND_ATOM, BIND_ATOM, BIND_ATOM};

}  // namespace

const BiffFunction& biff_function(int n) {
    if (n < 0 || n >= BIFF_FUNCTION_COUNT) return kUnknownFunction;
    return function_table().rows[n];
}

const char* biff_error_text(int code) {
    switch (code) {
        case 0: return "#NULL!";
        case 7: return "#DIV/0!";
        case 15: return "#VALUE!";
        case 23: return "#REF!";
        case 29: return "#NAME?";
        case 36: return "#NUM!";
        case 42: return "#N/A";
        default: return "BOOLERR";
    }
}

std::string biff_column_letters(int column) {
    column &= 0xFF;
    std::string out;
    if (column >= 26) out += static_cast<char>('A' + column / 26 - 1);
    out += static_cast<char>('A' + column % 26);
    return out;
}

std::string biff_reference_text(unsigned row_word, int column) {
    std::string out;
    if (!(row_word & 0x4000)) out += "$";
    out += biff_column_letters(column);
    if (!(row_word & 0x8000)) out += "$";
    out += std::to_string((row_word & 0x3FFF) + 1);
    return out;
}

std::string biff_area_text(unsigned row_word1, unsigned row_word2, int column1, int column2) {
    return biff_reference_text(row_word1, column1) + ".." + biff_reference_text(row_word2, column2);
}

namespace {

// Decodes the tokens into the decoder: 1 when they leave one expression.
int decode_tokens(Decoder& d, const uint8_t* tokens, size_t length, std::string* out) {
    const int version = d.version;
    const bool biff3 = version < 1024;
    const bool biff5 = version >= 1280;
    size_t p = 0;
    bool stopped = false;
    while (p < length && tokens[p] != 0 && !stopped) {
        const uint8_t raw = tokens[p];
        const int id = (raw & 0x40 ? raw | 0x20 : raw) & 0x3F;
        const uint8_t* t = tokens + p;
        const size_t left = length - p;
        size_t size = 1;
        trace_text(11, " %2.2X %2.2XH", raw, id);
        auto need = [&](size_t n) {
            size = n;
            return left >= n;
        };
        Slot a, b;
        bool ok = true, restored = false, restored_right = false;
        switch (id) {
            case 0x01:
            case 0x02: ok = need(5); break;
            case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
            case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
                ok = d.pop(&b) && d.pop(&a);
                if (!ok) break;
                // (The compiler's form of a cell's number is the cell, whose
                // text both take as 0: no operand to note.)
                restored = id <= 0x07 && restore_number_operand(&a);
                restored_right = id <= 0x07 && restore_number_operand(&b);
                if (id >= 0x0F) {
                    d.push(a.text + kOperators[id] + b.text);
                } else {
                    // Every level of the program reads left to right: a
                    // right operand of the operator's own level keeps its
                    // parentheses.
                    const int binding = kBindings[id];
                    if (id == 0x04 && a.counted_from_one && b.text == "1" && a.text.size() > 2) {
                        // The program's own position counted from 0 again
                        // (the "-1" its file puts after FIND and COL).
                        d.push(a.text.substr(0, a.text.size() - 2), BIND_ATOM, 'n');
                        break;
                    }
                    const bool arithmetic = id <= 0x07;
                    if (arithmetic) {
                        d.as_number(&a);
                        d.as_number(&b);
                    }
                    Slot out{wrapped(a, binding) + kOperators[id] + wrapped(b, binding + 1), binding, 'n'};
                    if (arithmetic) {
                        if (!restored) d.note_number_operand(a, out.text);
                        if (!restored_right) d.note_number_operand(b, out.text);
                    }
                    if (id == 0x08) {
                        // Excel's "&" joins the texts of numbers too; the
                        // program's "&" of numbers is their bitwise and. A
                        // join of two texts stands; any other is judged by
                        // what its operands hold once the cells are in (a
                        // STRCAT then, of the whole chain of joins).
                        out.type = 't';
                        d.note_shown_digits(a, out.text);
                        d.note_shown_digits(b, out.text);
                        if (b.text == "\"\"" && all_scalar({a}) && d.excel_readings) {
                            // The text of a value: the compiler's form of a
                            // STRCAT of one argument (the program's own "&"
                            // of a number is its own reading).
                            out = {"@STRCAT(" + a.text + ")", BIND_ATOM, 't'};
                            if (a.type != 't') d.read_as_excel = true;
                        } else if (a.type != 't' || b.type != 't')
                            d.meaning.operators_to_judge = true;
                    } else if ((id == 0x0B || id == 0x0E) && a.type == 't' && b.type == 't') {
                        // Excel compares texts without their case; EXACT
                        // is how the compiler writes the program's compare.
                        out.text = "@EXACT(" + caseless(a) + "," + caseless(b) + ")";
                        if (id == 0x0E) out = {"#NOT#" + out.text, BIND_PREFIX, 'n'};
                    } else if (id >= 0x09 && id <= 0x0E) {
                        const int message = id == 0x09   ? FN_ERR_OPRND_OF_LT
                                            : id == 0x0A ? FN_ERR_OPRND_OF_LE
                                            : id == 0x0B ? FN_ERR_OPRND_OF_EE
                                            : id == 0x0C ? FN_ERR_OPRND_OF_GE
                                            : id == 0x0D ? FN_ERR_OPRND_OF_GT
                                                         : FN_ERR_OPRND_OF_NE;
                        bool looked = false;
                        if ((a.type != 'n' || b.type != 'n') &&
                            !((id == 0x0B || id == 0x0E) && (a.type == 'n' || b.type == 'n'))) {
                            // A comparison that a text or an empty cell may
                            // take part in is judged by its operands' values
                            // (equal and unequal with a number side compute
                            // the same on both sides: a text is no number, an
                            // empty cell 0). A cell ordered against a number
                            // needs no more than a look at the cell: a text
                            // there orders above every number, here below.
                            const Slot& other = a.type == 'n' ? b : a;
                            if ((a.type == 'n' || b.type == 'n') && is_cell_reference_text(other.text) &&
                                other.text[0] != '"') {
                                if (!d.meaning.look_holds ||
                                    !d.meaning.look_holds(d.meaning.caller, ExcelValueCheck::NO_TEXT, other.cells))
                                    d.add_check(
                                        {ExcelValueCheck::NO_TEXT, {other.text}, out.text, {}, message, other.cells});
                                looked = true;
                            } else {
                                d.meaning.operators_to_judge = true;
                            }
                        }
                        // A label stored as a number is a text to Excel's
                        // comparison.
                        if (!looked) {
                            d.note_no_label(a, out.text, message);
                            d.note_no_label(b, out.text, message);
                        }
                    }
                    d.push_form(std::move(out));
                }
                break;
            case 0x12:
                // Excel's plus sign gives its operand as it is (a text
                // stays a text), the program's a number.
                ok = d.pop(&a);
                if (!ok) break;
                restored = restore_number_operand(&a);
                if (a.inside == BIND_POWER) a = {a.text.substr(1, a.text.size() - 2), BIND_POWER};
                d.push(kOperators[id] + wrapped(a, BIND_POWER), BIND_PREFIX, 'n');
                if (!restored) d.note_untouched_operand(a, d.stack.back().text);
                break;
            case 0x13:
                // Excel's sign binds tighter than "^" (-2^2 is 4), the
                // program's takes a power as its operand, and one sign only.
                ok = d.pop(&a);
                if (!ok) break;
                restored = restore_number_operand(&a);
                // A power in parentheses is the program's sign's operand as
                // it is.
                if (a.inside == BIND_POWER) a = {a.text.substr(1, a.text.size() - 2), BIND_POWER};
                d.as_number(&a);
                d.push(kOperators[id] + wrapped(a, BIND_POWER), BIND_PREFIX, 'n');
                if (!restored) d.note_number_operand(a, d.stack.back().text);
                break;
            case 0x14:
                ok = d.pop(&a);
                if (!ok) break;
                restored = restore_number_operand(&a);
                d.as_number(&a);
                d.push(wrapped(a, BIND_ATOM) + "%", BIND_PERCENT, 'n');
                if (!restored) d.note_number_operand(a, d.stack.back().text);
                break;
            case 0x15:
                ok = d.pop(&a);
                if (ok) d.stack.push_back({"(" + a.text + ")", BIND_ATOM, a.type, a.binding, a.cells});
                break;
            case 0x16: d.push(""); break;
            case 0x17:
                ok = need(2) && need(2 + t[1]);
                if (ok) {
                    const std::string text = biff_text(reinterpret_cast<const char*>(t + 2), t[1]);
                    d.push("\"" + escape_label_text(text.data(), text.size()) + "\"", BIND_ATOM, 't');
                }
                break;
            case 0x19: {
                ok = need(4);
                if (!ok) break;
                const int option = t[1];
                if (option & 0x04) {
                    ok = need(6 + 2 * static_cast<size_t>(read_u16_le(t + 2)));
                } else if (option & 0x10) {
                    ok = d.pop(&a);
                    if (ok) d.push("SUM(" + a.text + ")");
                }
                break;
            }
            case 0x1A:
                ok = need(11);
                d.external = true;
                break;
            case 0x1B:
                ok = need(5);
                d.external = false;
                break;
            case 0x1C:
                ok = need(2);
                if (ok) d.push(biff_error_text(t[1]));
                break;
            case 0x1D:
                ok = need(2);
                if (ok) d.push(t[1] ? "@TRUE" : "@FALSE", BIND_ATOM, 'n');
                break;
            case 0x1E:
                ok = need(3);
                if (ok) d.push(std::to_string(read_u16_le(t + 1)), BIND_ATOM, 'n');
                break;
            case 0x1F: {
                ok = need(9);
                if (!ok) break;
                const double value = read_double_le(t + 1);
                ok = std::isfinite(value);
                // The shortest text that reads back to the same double; a
                // negative number reads as a sign before it.
                char text[64];
                format_shortest_number(text, sizeof text, value);
                d.push(text, std::signbit(value) ? BIND_PREFIX : BIND_ATOM, 'n');
                break;
            }
            case 0x20:
                ok = need(8);
                d.push("{}");
                break;
            case 0x21: {
                ok = need(biff3 ? 2 : 3);
                if (!ok) break;
                const int n = biff3 ? t[1] : static_cast<int>(read_u16_le(t + 1));
                ok = d.call(n, biff_function(n).count);
                break;
            }
            case 0x22: {
                ok = need(biff3 ? 3 : 4);
                if (!ok) break;
                const int count = t[1] & 0x7F;
                const int n = biff3 ? t[2] : static_cast<int>(read_u16_le(t + 2) & 0x7FFF);
                ok = d.call(n, count);
                break;
            }
            case 0x23: {
                ok = need(biff5 ? 15 : 11);
                if (!ok) break;
                const unsigned index = read_u16_le(t + 1);
                const std::vector<std::string>& names = d.external ? biff_external_names() : biff_defined_names();
                ok = index >= 1 && index <= names.size();
                if (ok && d.external) d.push(names[index - 1]);
                else if (ok) d.push_name(names[index - 1]);
                break;
            }
            case 0x24:
                ok = need(4);
                if (ok) d.push_cells(biff_reference_text(read_u16_le(t + 1), t[3]), 0, read_u16_le(t + 1),
                                     read_u16_le(t + 1), t[3], t[3]);
                break;
            case 0x25:
                ok = need(7);
                if (ok)
                    d.push_cells(biff_area_text(read_u16_le(t + 1), read_u16_le(t + 3), t[5], t[6]), 0,
                                 read_u16_le(t + 1), read_u16_le(t + 3), t[5], t[6]);
                break;
            case 0x26: case 0x27: case 0x28: ok = need(7); break;
            case 0x29: case 0x2E: case 0x2F: ok = need(3); break;
            case 0x2A:
            case 0x2B:
                ok = need(id == 0x2A ? 4 : 7);
                d.push("XREF!");
                break;
            case 0x2C: {
                ok = need(4);
                if (!ok) break;
                const unsigned word = read_u16_le(t + 1);
                const unsigned row_word = d.relative_row(word);
                const int at = d.relative_column(word, t[3]);
                d.push_cells(biff_reference_text(row_word, at), 0, row_word, row_word, at, at);
                break;
            }
            case 0x2D: {
                ok = need(7);
                if (!ok) break;
                const unsigned w1 = read_u16_le(t + 1), w2 = read_u16_le(t + 3);
                const unsigned r1 = d.relative_row(w1), r2 = d.relative_row(w2);
                const int c1 = d.relative_column(w1, t[5]), c2 = d.relative_column(w2, t[6]);
                d.push_cells(biff_area_text(r1, r2, c1, c2), 0, r1, r2, c1, c2);
                break;
            }
            case 0x39: {
                ok = need(25);
                if (!ok) break;
                const unsigned index = read_u16_le(t + 11);
                const bool defined = read_u16_le(t + 1) & 0x8000;
                const std::vector<std::string>& names = defined ? biff_defined_names() : biff_external_names();
                ok = index >= 1 && index <= names.size();
                if (ok && defined) d.push_name(names[index - 1]);
                else if (ok) d.push(names[index - 1]);
                break;
            }
            case 0x3A:
            case 0x3B: {
                ok = need(id == 0x3A ? 18 : 21);
                if (!ok) break;
                const unsigned first = read_u16_le(t + 11), last = read_u16_le(t + 13);
                std::string first_part, last_part;
                bool left_out1 = false, left_out2 = false;
                const bool found = (read_u16_le(t + 1) & 0x8000) && first <= 0x7FFF && last <= 0x7FFF &&
                                   d.sheet_part(first, &first_part, &left_out1) &&
                                   d.sheet_part(last, &last_part, &left_out2);
                if (left_out1 || left_out2) {
                    ok = false;
                    break;
                }
                if (!found) {
                    char text[32];
                    std::snprintf(text, sizeof text, "***PTGERR=%2.2Xh", id);
                    d.stack.assign(1, Slot{text, BIND_ATOM});
                    stopped = true;
                    break;
                }
                // Both corners carry their sheet: a corner without one would
                // mean the formula's own sheet.
                const std::vector<int>& map = biff_sheet_map();
                if (id == 0x3A) {
                    const std::string cell = biff_reference_text(read_u16_le(t + 15), t[17]);
                    d.push_cells(first == last ? first_part + cell : first_part + cell + ".." + last_part + cell,
                                 map[first], read_u16_le(t + 15), read_u16_le(t + 15), t[17], t[17], map[last]);
                } else {
                    d.push_cells(first_part + biff_reference_text(read_u16_le(t + 15), t[19]) + ".." + last_part +
                                     biff_reference_text(read_u16_le(t + 17), t[20]),
                                 map[first], read_u16_le(t + 15), read_u16_le(t + 17), t[19], t[20], map[last]);
                }
                break;
            }
            default: {
                char text[32];
                std::snprintf(text, sizeof text, "***PTGERR=%2.2Xh", id);
                d.stack.assign(1, Slot{text, BIND_ATOM});
                stopped = true;
                break;
            }
        }
        if (!ok) return 0;
        p += size;
    }
    if (d.stack.size() != 1) return 0;
    *out = std::move(d.stack[0].text);
    return 1;
}

}  // namespace

int biff_formula_text(int workbook, int version, int row, int column, const uint8_t* tokens, size_t length,
                      std::string* out, BiffFormulaMeaning* meaning) {
    Decoder d{workbook, version, row, column, {}, false, false, {}};
    if (meaning) {
        d.meaning.look_holds = meaning->look_holds;
        d.meaning.caller = meaning->caller;
    }
    const int decoded = decode_tokens(d, tokens, length, out);
    if (decoded && d.read_as_excel) {
        // The program's own reading of the tokens, which the program's own
        // file holds where the program computed with it.
        Decoder own{workbook, version, row, column, {}, false, false, {}};
        own.excel_readings = false;
        std::string text;
        if (decode_tokens(own, tokens, length, &text) && text != *out)
            d.meaning.checks.insert(d.meaning.checks.begin(),
                                    ExcelCallCheck{ExcelValueCheck::OWN_READING, {text}, "", {}, 0});
    }
    if (meaning) *meaning = std::move(d.meaning);
    return decoded;
}
