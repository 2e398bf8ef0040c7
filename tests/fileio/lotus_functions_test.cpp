// Every function and operator the WK1 and WK3 writers emit computes in a
// peer what it computes here: the cases, with arguments at the edges
// (negative, zero, fractional, weekends, ends of months, texts, empty
// cells), go into one workbook saved as WK1 and as WK3; Gnumeric
// recalculates both files (ssconvert --recalc), and the formulas of each
// file read back here compute the program's values again. Formulas no
// form of a file computes go out as labels, each counted in the save's
// message, with the text the edit line shows.
//
// Gnumeric reads the formulas of a WK3 file only from files of a later
// version than the one written here (0x1000, Release 3): its copy has the
// version word of Release 4, whose formula code is the same. Gnumeric also
// misreads the negative offsets of WK1 references (a cell above or to the
// left), so the data sit below and right of the formulas.
//
// Where Gnumeric's Lotus importer departs from Lotus's own definitions, the
// program keeps Lotus's, the file holds the Lotus call, and the case is
// checked by reading it back only (kept apart from Gnumeric's values):
// offsets that count from 0 in Lotus (CHOOSE, FIND, MID, REPLACE, the
// offsets of HLOOKUP and VLOOKUP) are taken from 1; @MOD takes the sign of
// the divisor; @YEAR gives the calendar year, not the years since 1900;
// @STRING writes thousands separators and rounds halves up; @DATE rolls a
// day past the month's end over into the next; @RATE, @TERM and @CTERM
// are not computed; booleans are not equal to 1 and 0 in comparisons;
// add-in calls other than a few (the hyperbolic functions, DEGTORAD,
// RADTODEG, DEVSQ, ERFC, GAMMALN) are unknown names to it, and @GAMMA stops
// it (its copy of the file goes without that case). Numbers agree to one
// part in a million (the program's ERFC holds about nine digits).
#include "tests/fileio/lotus_peers.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/lotus_formula.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/wk3_formula.h"
#include "formula/builtin_registry.h"
#include "formula/functions.h"
#include "formula/expr_eval.h"
#include "formula/recalc.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "tests/support/file_text.h"

namespace {

// What a file does with a case.
enum Form : char {
    SAME = 's',   // a formula Gnumeric computes to the program's value
    APART = 'a',  // a formula whose Lotus meaning Gnumeric departs from
    LABEL = 'l',  // a label: no form of the file computes it
};

struct Case {
    const char* formula;  // in the program's spelling, Lotus mode
    Form wk1, wk3;
};

// The cases go down column A from row 1; the data sit in H301..N308:
// ascending numbers in H, cash flows in I, texts in J, repeated numbers in
// K, nothing in L, dates (Thursday 29 February 2024 to Sunday 3 March) in
// M, a formula's text and two numbers in N301..N303, labels that spell
// numbers in N304..N305, and a row table in
// H307..L308.
const Case kCases[] = {
    // Operators: precedence and associativity as the program reads them.
    {"=2^3^2", SAME, SAME},
    {"=-2^2", SAME, SAME},
    {"=(-2)^2", SAME, SAME},
    {"=-H301^2+H302", SAME, SAME},
    {"=2^0.5", SAME, SAME},
    {"=(-8)^(1/3)", SAME, SAME},
    {"=7-3-2", SAME, SAME},
    {"=8/4/2", SAME, SAME},
    {"=2*3+4*5-6/3", SAME, SAME},
    {"=1/0", SAME, SAME},
    {"=50%", SAME, SAME},
    {"=-50%+H302%", SAME, SAME},
    {"=1#OR#0#AND#0", SAME, SAME},
    {"=0#AND#1#OR#1", SAME, SAME},
    {"=(1#OR#0)#AND#0", SAME, SAME},
    {"=#NOT#0", SAME, SAME},
    {"=#NOT#(2>3)", SAME, SAME},
    {"=#NOT#H301-1", SAME, SAME},
    {"=#NOT#H301=0", APART, APART},
    {"=1=1=1", APART, APART},
    {"=(H301<2)+(H302>2)", SAME, SAME},
    {"=H301+1=2", SAME, SAME},
    {"=H301=1", SAME, SAME},
    {"=H301<>1", SAME, SAME},
    {"=H301<=0.5", SAME, SAME},
    {"=H302>=3", SAME, SAME},
    {"=-H301>-2", SAME, SAME},
    {"=L301=0", SAME, SAME},
    {"=J301&J302", SAME, SAME},
    {"=J301&\" \"&J302", SAME, SAME},
    {"=J301=\"apple\"", SAME, SAME},
    {"=J301=\"APPLE\"", SAME, SAME},
    {"=J301<>\"Apple\"", SAME, SAME},
    {"=J301=J302", SAME, SAME},
    {"=J301=1", SAME, SAME},
    {"=J301<>H301", SAME, SAME},
    {"=6&3", LABEL, LABEL},
    {"=H301&H302", LABEL, LABEL},
    {"=\"a\"&1", LABEL, LABEL},
    {"=J301&L301", LABEL, LABEL},
    {"=J301<J302", LABEL, LABEL},
    {"=\"b\">\"A\"", LABEL, LABEL},
    {"=J301<1", LABEL, LABEL},
    {"=L301=\"\"", LABEL, LABEL},
    {"=J301=\"apple \"", LABEL, LABEL},
    // Functions of both files.
    {"=@@(\"H302\")+1", SAME, SAME},
    {"=@ABS(-2.5)", SAME, SAME},
    {"=@ABS(0)", SAME, SAME},
    {"=@ACOS(-1)", SAME, SAME},
    {"=@ACOS(2)", SAME, SAME},
    {"=@ASIN(-0.5)", SAME, SAME},
    {"=@ATAN(-1)", SAME, SAME},
    {"=@ATAN2(1,2)", SAME, SAME},
    {"=@ATAN2(-1,-2)", SAME, SAME},
    {"=@ATAN2(0,-1)", SAME, SAME},
    {"=@AVG(H301..H305)", SAME, SAME},
    {"=@AVG(-1,2.5)", SAME, SAME},
    {"=@CHAR(65)", SAME, SAME},
    {"=@CHAR(97.9)", SAME, SAME},
    {"=@CHOOSE(0,10,20,30)", APART, APART},
    {"=@CHOOSE(2.7,10,20,30)", APART, APART},
    {"=@CLEAN(\"a\"&@CHAR(9)&\"b\")", SAME, SAME},
    {"=@CODE(\"A\")", SAME, SAME},
    {"=@CODE(\"abc\")", SAME, SAME},
    {"=@COLS(H301..J302)", SAME, SAME},
    {"=@ROWS(H301..H305)", SAME, SAME},
    {"=@COS(-1)", SAME, SAME},
    {"=@COUNT(H301..H305)", SAME, SAME},
    {"=@COUNT(H301..L305)", SAME, SAME},
    {"=@CTERM(0.1,200,100)", APART, APART},
    {"=@TERM(100,0.05,1000)", APART, APART},
    {"=@DATE(2024,2,29)", SAME, SAME},
    {"=@DATE(1999,12,31)", SAME, SAME},
    {"=@DATE(1900,3,1)", SAME, SAME},
    {"=@DATE(24,1,31)", SAME, SAME},
    {"=@DATE(2023,2,29)", APART, APART},
    {"=@DATE(2000+H301,12,31)", SAME, SAME},
    {"=@DATEVALUE(\"2000-02-29\")", SAME, SAME},
    {"=@DAY(M301)", SAME, SAME},
    {"=@DAY(36526.7)", SAME, SAME},
    {"=@MONTH(M302)", SAME, SAME},
    {"=@YEAR(M301)", APART, APART},
    {"=@DDB(1000,100,5,1)", SAME, SAME},
    {"=@DDB(1000,100,5,5)", SAME, SAME},
    {"=@EXACT(\"a\",\"A\")", SAME, SAME},
    {"=@EXACT(J301,\"apple\")", SAME, SAME},
    {"=@EXP(-1.5)", SAME, SAME},
    {"=@EXP(0)", SAME, SAME},
    {"=@FALSE", SAME, SAME},
    {"=@TRUE", SAME, SAME},
    {"=@FIND(\"an\",\"banana\",0)", APART, APART},
    {"=@FIND(\"a\",\"banana\",2)", APART, APART},
    {"=@FV(100,0.05,10)", SAME, SAME},
    {"=@FV(-100,0,12)", SAME, SAME},
    {"=@PV(100,0.05,10)", SAME, SAME},
    {"=@PV(100,0,12)", SAME, SAME},
    {"=@PMT(1000,0.01,12)", SAME, SAME},
    {"=@PMT(1200,0,12)", SAME, SAME},
    {"=-@PMT(1000,0.01,12)", SAME, SAME},
    {"=@HLOOKUP(25,H307..L308,1)", APART, APART},
    {"=@VLOOKUP(7,H301..J305,2)", APART, APART},
    {"=@HOUR(0.75)", SAME, SAME},
    {"=@MINUTE(0.5104)", SAME, SAME},
    {"=@SECOND(0.51045)", SAME, SAME},
    {"=@TIME(12,30,15)", SAME, SAME},
    {"=@TIME(0,0,0)", SAME, SAME},
    {"=@TIMEVALUE(\"12:30:15\")", SAME, SAME},
    {"=@IF(H301>2,1,0)", SAME, SAME},
    {"=@IF(-0.5,\"yes\",\"no\")", SAME, SAME},
    {"=@IF(0,J301,J302)", SAME, SAME},
    {"=@INT(-2.5)", SAME, SAME},
    {"=@INT(2.5)", SAME, SAME},
    {"=@INT(-0.5)", SAME, SAME},
    {"=@IRR(0.1,I301..I305)", SAME, SAME},
    {"=@ISNUMBER(\"a\")", SAME, SAME},
    {"=@ISNUMBER(-1)", SAME, SAME},
    {"=@ISSTRING(J301)", SAME, SAME},
    {"=@ISSTRING(H301)", SAME, SAME},
    {"=@LEFT(\"hello\",2)", SAME, SAME},
    {"=@LEFT(\"hello\",0)", SAME, SAME},
    {"=@RIGHT(\"hello\",3)", SAME, SAME},
    {"=@LENGTH(\"hello\")", SAME, SAME},
    {"=@LENGTH(\"\")", SAME, SAME},
    {"=@LN(2.5)", SAME, SAME},
    {"=@LN(0)", SAME, SAME},
    {"=@LOG(1000)", SAME, SAME},
    {"=@LOG(0.01)", SAME, SAME},
    {"=@LOWER(\"AbC\")", SAME, SAME},
    {"=@UPPER(\"aBc\")", SAME, SAME},
    {"=@PROPER(\"hello wORLD\")", SAME, SAME},
    {"=@MAX(H301..H305)", SAME, SAME},
    {"=@MAX(-1,-2.5)", SAME, SAME},
    {"=@MIN(H301..H305)", SAME, SAME},
    {"=@MIN(-1,-2.5)", SAME, SAME},
    {"=@MID(\"spreadsheet\",0,3)", APART, APART},
    {"=@MID(\"spreadsheet\",6,20)", APART, APART},
    {"=@MOD(7,3)", SAME, SAME},
    {"=@MOD(7.5,2)", SAME, SAME},
    {"=@MOD(-7,3)", APART, APART},
    {"=@MOD(7,-3)", APART, APART},
    {"=@N(J301)", SAME, SAME},
    {"=@N(H302)", SAME, SAME},
    {"=@S(J301)", SAME, SAME},
    {"=@S(H301)", SAME, SAME},
    {"=@NOW>40000", SAME, SAME},
    {"=@NPV(0.1,I301..I305)", SAME, SAME},
    {"=@NPV(0,I301..I305)", SAME, SAME},
    {"=@PI", SAME, SAME},
    {"=@RAND>=0#AND#@RAND<1", SAME, SAME},
    {"=@RATE(200,100,10)", APART, APART},
    {"=@REPEAT(\"ab\",3)", SAME, SAME},
    {"=@REPEAT(\"ab\",0)", SAME, SAME},
    {"=@REPLACE(\"abcdef\",2,2,\"XY\")", APART, APART},
    {"=@ROUND(-2.5,0)", SAME, SAME},
    {"=@ROUND(1234,-2)", SAME, SAME},
    {"=@ROUND(2.345,2)", SAME, SAME},
    {"=@SIN(-1)", SAME, SAME},
    {"=@TAN(0.5)", SAME, SAME},
    {"=@SLN(1000,100,9)", SAME, SAME},
    {"=@SYD(1000,100,9,1)", SAME, SAME},
    {"=@SYD(1000,100,9,9)", SAME, SAME},
    {"=@SQRT(2)", SAME, SAME},
    {"=@SQRT(-1)", SAME, SAME},
    {"=@STD(H301..H305)", SAME, SAME},
    {"=@VAR(H301..H305)", SAME, SAME},
    {"=@STRING(1234.567,2)", APART, APART},
    {"=@STRING(-0.75,0)&\"%\"", SAME, SAME},
    {"=@SUM(H301..H305)", SAME, SAME},
    {"=@SUM(-1.5,2)", SAME, SAME},
    {"=@TRIM(\"  a   b \")", SAME, SAME},
    {"=@VALUE(\"12.5\")", SAME, SAME},
    {"=@VALUE(\"-3\")", SAME, SAME},
    // A string where the program takes a number as 0, a number or an
    // empty cell where it takes the empty text: in forms that compute so
    // (@IF(@ISSTRING(x),0,x) and @IF(@ISSTRING(x),x,"")), read back as the
    // calls. Dates before 1 March 1900 (Lotus's calendar has a 29 February
    // 1900), texts @VALUE and @PROPER take otherwise, cells without a
    // number among cash flows, a fraction @FACT fails on here: labels.
    {"=@INT(\"12\")", SAME, SAME},
    {"=@ABS(-@INT(\"2\"))", SAME, SAME},
    {"=@LOWER(H301)", SAME, SAME},
    {"=@UPPER(L301)", SAME, SAME},
    {"=@PROPER(5)", SAME, SAME},
    {"=@ABS(@LOWER(H301))", SAME, SAME},
    {"=@PROPER(\"a-b\")", LABEL, LABEL},
    {"=@DAY(2)", LABEL, LABEL},
    {"=@DATE(1900,1,5)", LABEL, LABEL},
    {"=@VALUE(\"1:30\")", LABEL, LABEL},
    {"=@NPV(0.1,I301..I306)", LABEL, LABEL},
    {"=@IRR(0.1,I301..I306)", LABEL, LABEL},
    {"=@FACT(2.5)", LABEL, LABEL},
    // A label that spells a number, which 1-2-3 takes as 0 and the peers
    // as the number, beside an operator or as a function's number: the
    // form that gives 0, read back as the reference.
    {"=N304*2", SAME, SAME},
    {"=1+N305-N304", SAME, SAME},
    {"=-N304^2", SAME, SAME},
    {"=@ABS(N305)+1", SAME, SAME},
    // Aggregates over labels: Lotus's @AVG, @MIN, @MAX, @STD and @VAR
    // count a label (a text cell, a formula's text, a text argument) as 0,
    // the program's leave texts out. WK1 writes the program's average of
    // the numbers as @SUM/(@COUNT less the labels), which reads back as the
    // program's @AVG, keeps @MAX and @MIN where a 0 changes nothing, and
    // refuses the rest; WK3 has the calls that leave labels out.
    {"=@AVG(H301..J305)", SAME, SAME},
    {"=@AVG(H301..L305)", SAME, SAME},
    {"=@AVG(J301,H302,L301)", SAME, SAME},
    {"=@AVG(\"pear\",2,4)", SAME, SAME},
    {"=@AVG(N301..N303)", SAME, SAME},
    {"=@AVG(J301..J305)", SAME, SAME},
    {"=2^@AVG(H301..J302)-@AVG(J301..K302)*2", SAME, SAME},
    {"=@MAX(H301..J305)", SAME, SAME},
    {"=@MAX(J301..J305,-1)", LABEL, SAME},
    {"=@MIN(J301..K305)", LABEL, SAME},
    {"=@MIN(N301..N303)", SAME, SAME},
    {"=@STD(H301..J305)", LABEL, SAME},
    {"=@VAR(J301,H301..H305)", LABEL, SAME},
    {"=@STDS(H301..J305)", LABEL, SAME},
    {"=@VARS(H301..J305)", LABEL, SAME},
    {"=@COUNT(J301,H301,L301,N301..N303)", SAME, SAME},
    {"=@SUM(H301..J305,N301..N303)", SAME, SAME},
    // Functions the WK3 code calls and WK1 lacks.
    {"=@ISERROR(1/0)", LABEL, SAME},
    {"=@ISERROR(2)", LABEL, SAME},
    {"=@TODAY>40000", LABEL, SAME},
    {"=@STDS(H301..H305)", LABEL, SAME},
    {"=@VARS(H301..H305)", LABEL, SAME},
    {"=@SUMPRODUCT(H301..H305,K301..K305)", LABEL, SAME},
    {"=@RANK(7,H301..H305)", LABEL, SAME},
    {"=@RANK(7,H301..H305,1)", LABEL, SAME},
    {"=@HEXTONUM(\"ff\")", LABEL, SAME},
    {"=@HEXTONUM(\"7FFFFFFF\")", LABEL, SAME},
    {"=@HEXTONUM(\"FFFFFFFF\")", LABEL, SAME},
    {"=@HEXTONUM(\"80000000\")", LABEL, SAME},
    {"=@NUMTOHEX(255)", LABEL, SAME},
    {"=@NUMTOHEX(-1)", LABEL, SAME},
    {"=@NUMTOHEX(-2.7)", LABEL, SAME},
    {"=@NUMTOHEX(0)&\"h\"", LABEL, SAME},
    {"=@ACOSH(2.5)", LABEL, SAME},
    {"=@ASINH(-1.5)", LABEL, SAME},
    {"=@ATANH(0.5)", LABEL, SAME},
    {"=@COSH(-1)", LABEL, SAME},
    {"=@SINH(-1)", LABEL, SAME},
    {"=@TANH(-0.5)", LABEL, SAME},
    {"=@CORR(H301..H305,K301..K305)", LABEL, APART},
    {"=@DEGREES(-1)", LABEL, SAME},
    {"=@RADIANS(180)", LABEL, SAME},
    {"=@SSE(H301..H305)", LABEL, SAME},
    {"=@ERF(0.5)", LABEL, APART},
    {"=@ERF(0.5,1)", LABEL, APART},
    {"=@ERFC(0.5)", LABEL, SAME},
    {"=@FACT(5)", LABEL, SAME},
    {"=@FACT(0)", LABEL, SAME},
    {"=@FTEST(H301..H305,K301..K305)", LABEL, APART},
    {"=@GAMMA(4.5)", LABEL, APART},
    {"=@LNGAMMA(4.5)", LABEL, SAME},
    {"=@GMEAN(H301..H305)", LABEL, SAME},
    {"=@HMEAN(H301..H305)", LABEL, SAME},
    {"=@FILEEXISTS(\"/nonexistent\")", LABEL, APART},
    {"=@LARGE(H301..H305,2)", LABEL, APART},
    {"=@SMALL(H301..H305,2)", LABEL, APART},
    {"=@MATCH(8,H301..H305,1)", LABEL, APART},
    {"=@MATCH(7,H301..H305,0)", LABEL, APART},
    {"=@MEDIAN(H301..H305)", LABEL, APART},
    {"=@MEDIAN(1,2,3,4)", LABEL, APART},
    {"=@MODULUS(-7,3)", LABEL, APART},
    {"=@MODULUS(7.5,2)", LABEL, APART},
    {"=@NETWORKDAYS(M301,M304)", LABEL, APART},
    {"=@NETWORKDAYS(M303,M304+7)", LABEL, APART},
    {"=@PERCENTILE(H301..H305,0.3)", LABEL, APART},
    {"=@PERCENTRANK(H301..H305,7)", LABEL, APART},
    {"=@PERMUT(5,2)", LABEL, APART},
    {"=@PRODUCT(H301..H305)", LABEL, APART},
    {"=@PRODUCT(-2,0.5)", LABEL, APART},
    {"=@CEIL(-2.5)", LABEL, APART},
    {"=@CEIL(2.1)", LABEL, APART},
    // Functions neither file computes as the program does.
    {"=@WORKDAY(M301,2)", LABEL, LABEL},
    {"=@YEARFRAC(M301,M304)", LABEL, LABEL},
    {"=@WEEKDAY(M303)", LABEL, LABEL},
    {"=@EDATE(M301,1)", LABEL, LABEL},
};

constexpr int kDataRow = 301;

struct LotusFunctionsTest : LotusFormulaTest {
    void fill_data() {
        const double h[] = {1, 3, 7, 9, 12}, i[] = {-100, 30, 40, 50, 60}, k[] = {2, 4, 5, 4, 5};
        const char* j[] = {"apple", "banana", "cherry", "date", "fig"};
        for (int r = 0; r < 5; ++r) {
            ASSERT_TRUE(set_cell_number(book, 1, kDataRow + r, 7, h[r], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, kDataRow + r, 8, i[r], nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, kDataRow + r, 9, j[r], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, kDataRow + r, 10, k[r], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, kDataRow + 6, 7 + r, 10.0 * (r + 1), nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, kDataRow + 7, 7 + r, j[r], nullptr));
        }
        for (int r = 0; r < 4; ++r) ASSERT_TRUE(set_cell_number(book, 1, kDataRow + r, 12, 45351 + r, nullptr));
        ASSERT_TRUE(set_cell_formula(book, 1, kDataRow, 13, 1, "=J301&J302", nullptr, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, kDataRow + 1, 13, 5, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, kDataRow + 2, 13, -2, nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, kDataRow + 3, 13, "12", nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, kDataRow + 4, 13, "12:30:15", nullptr));
    }

    // What a cell shows in the peers' terms.
    static PeerCell shown(int workbook, int row, int column) { return program_cell(workbook, 1, row, column); }
    static bool same(const PeerCell& a, const PeerCell& b) {
        if (a.number != b.number) return false;
        if (!a.number) return a.text == b.text;
        return std::fabs(a.value - b.value) <= 1e-6 * std::max(1.0, std::fabs(a.value));
    }
    static std::string text_of(const PeerCell& cell) {
        if (!cell.number) return "'" + cell.text + "'";
        char out[64];
        snprintf(out, sizeof out, "%.15g", cell.value);
        return out;
    }
    // The formulas read back computed again: the values the file holds
    // (a cached value stands for a formula without references) give way.
    static void recompute(int workbook, int n) {
        for (int row = 1; row <= n; ++row) {
            CellRecord* cell = find_cell(workbook, 1, row, 0);
            if (cell && (cell_kind(cell) == CELL_FORMULA || cell_kind(cell) == CELL_CONSTANT_FORMULA))
                evaluate_formula_cell(workbook, cell);
        }
    }
    // The program's value and edit text of every case.
    std::vector<PeerCell> ours;
    std::vector<std::string> edits;

    // The aggregates over labels read back with their own text (the
    // workbook read in the Lotus mode of the one written): the texts that
    // differ, one a line.
    std::string own_calls_read_back(int back) {
        std::string differ;
        workbook_by_number(back)->lotus_mode = 1;
        const int n = static_cast<int>(sizeof kCases / sizeof kCases[0]);
        for (int i = 0; i < n; ++i) {
            const std::string formula = kCases[i].formula;
            if (kCases[i].wk1 == LABEL || formula.find("@AVG(") == std::string::npos) continue;
            const CellRecord* read = find_cell(back, 1, i + 1, 0);
            const std::string text = read ? cell_edit_text(back, read) : "";
            if (text != edits[static_cast<size_t>(i)]) differ += formula + " read back as " + text + "\n";
        }
        return differ;
    }

    // Every case against the file's form: the disagreements, one a line.
    std::string compare(bool wk3, const Sheet& gnumeric, int back) {
        std::string disagreements;
        const int n = static_cast<int>(sizeof kCases / sizeof kCases[0]);
        for (int i = 0; i < n; ++i) {
            const Case& c = kCases[i];
            const Form form = wk3 ? c.wk3 : c.wk1;
            const PeerCell& ours = this->ours[static_cast<size_t>(i)];
            const auto found = gnumeric.find({i, 0});
            const PeerCell theirs = found == gnumeric.end() ? PeerCell{} : in_program_terms(found->second);
            const CellRecord* read = find_cell(back, 1, i + 1, 0);
            const bool label = read && cell_kind(read) == CELL_TEXT;
            std::string fault;
            if (form == LABEL) {
                if (!label) fault = "not a label";
                else if (theirs.number || theirs.text != edits[static_cast<size_t>(i)])
                    fault = "Gnumeric shows " + text_of(theirs);
            } else if (label) {
                fault = "a label";
            } else if (!same(shown(back, i + 1, 0), ours)) {
                fault = "read back " + text_of(shown(back, i + 1, 0));
            } else if (form == SAME && !same(theirs, ours)) {
                fault = "Gnumeric " + text_of(theirs);
            } else if (form == APART && same(theirs, ours)) {
                fault = "Gnumeric agrees: a case kept apart for nothing";
            }
            if (!fault.empty())
                disagreements += std::string(wk3 ? "WK3 " : "WK1 ") + c.formula + ": ours " + text_of(ours) + ", " +
                                 fault + "\n";
        }
        return disagreements;
    }
};

TEST_F(LotusFunctionsTest, PeersComputeTheProgramsValues) {
    fill_data();
    const int n = static_cast<int>(sizeof kCases / sizeof kCases[0]);
    int wk1_labels = 0, wk3_labels = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 0, 1, kCases[i].formula, nullptr, nullptr)) << kCases[i].formula;
        wk1_labels += kCases[i].wk1 == LABEL;
        wk3_labels += kCases[i].wk3 == LABEL;
    }
    recalc_now(book);
    for (int i = 0; i < n; ++i) {
        ours.push_back(shown(book, i + 1, 0));
        edits.push_back(cell_edit_text(book, find_cell(book, 1, i + 1, 0)));
    }

    const std::string wk1 = path("cases.wk1");
    int written = 0;
    save_wk1_file(book, wk1.c_str(), 1, &written);
    ASSERT_EQ(written, 1);
    EXPECT_EQ(changed_cell_count(), wk1_labels);
    const int wk1_back = create_workbook();
    books.push_back(wk1_back);
    Wk1ViewState view;
    ASSERT_EQ(load_wk1_file(wk1_back, wk1.c_str(), &view, 0, nullptr), 1);
    recompute(wk1_back, n);
    EXPECT_EQ(compare(false, gnumeric_values(wk1), wk1_back), "");
    EXPECT_EQ(own_calls_read_back(wk1_back), "");

    const std::string wk3 = path("cases.wk3");
    save_wk3_file(book, wk3.c_str(), &written);
    ASSERT_EQ(written, 1);
    EXPECT_EQ(changed_cell_count(), wk3_labels);
    const int wk3_back = create_workbook();
    books.push_back(wk3_back);
    ASSERT_EQ(load_wk3_file(wk3_back, wk3.c_str(), &view, 0, nullptr), 1);
    recompute(wk3_back, n);
    EXPECT_EQ(own_calls_read_back(wk3_back), "");
    // Gnumeric stops at @GAMMA: its copy of the file goes without it.
    for (int i = 0; i < n; ++i) {
        if (std::string(kCases[i].formula).find("@GAMMA(") == 1) {
            ASSERT_TRUE(set_cell_number(book, 1, i + 1, 0, 0, nullptr));
        }
    }
    const std::string without_gamma = path("gnumeric.wk3");
    save_wk3_file(book, without_gamma.c_str(), &written);
    ASSERT_EQ(written, 1);
    EXPECT_EQ(compare(true, gnumeric_values(release4_copy(without_gamma)), wk3_back), "");
}

// A call of every function a writer's table holds comes back from the
// writer's own format as itself: read back, the same formula text and the
// same value (an error as the same error), or else a label of the text
// counted by the save. The calls take numbers (H1, H3, 5), texts (H2 and
// "12" a number's digits, H4 a word) and a range of both, in the counts the
// table gives (a function with a count byte one and two arguments).
struct WriterTablesTest : LotusFormulaTest {
    struct Call {
        std::string name;  // the program's spelling, without "@"
        int count;
    };
    static void add(std::vector<Call>* calls, const std::string& name, int count) {
        if (count < 0) {
            calls->push_back({name, 1});
            calls->push_back({name, 2});
        } else {
            calls->push_back({name, count});
        }
    }
    // The calls of the WKS and WK1 encoder's table.
    static std::vector<Call> wk1_calls() {
        std::vector<Call> calls;
        for (int i = 0; i < LOTUS_FUNCTION_COUNT; ++i) {
            const LotusFunction& f = LotusFunctionTable[i];
            add(&calls, f.name + 1, f.arguments == LOTUS_VARIABLE_ARGUMENTS ? -1 : f.arguments);
        }
        return calls;
    }
    // The calls of the WK3 compiler's tables: its opcodes (the names it
    // finds) and its add-ins, by the program's name.
    static std::vector<Call> wk3_calls() {
        std::vector<Call> calls;
        for (int op = WK3F_FIRST_FUNCTION; op <= WK3F_LAST_FUNCTION; ++op) {
            const Wk3OpcodeRow& row = WK3OpcodeTable[op];
            if (row.count == WK3_NO_FUNCTION || std::strchr(row.name, '?') || find_wk3_opcode(row.name) != op) continue;
            add(&calls, row.name, row.count == WK3_COUNTED || row.count == WK3_REFUSED ? -1 : row.count);
        }
        for (const LotusNamePair& pair : LotusNamePairs) {
            const std::string name = pair.program[0] ? pair.program : pair.lotus;
            if (find_program_function_name(name.c_str()) < 0) continue;
            const BuiltinFunction* row = find_builtin(name.c_str());
            add(&calls, name, row ? row->descriptor_count : -1);
        }
        return calls;
    }

    // The edit text and value of every case, saved in the format and read
    // back: the disagreements, one a line.
    std::string round_trip(const std::vector<Call>& calls, const char* extension) {
        const char* const arguments[] = {"H1", "H2", "H4", "H1..H4", "5", "\"12\""};
        const int back_book = create_workbook();
        books.push_back(back_book);
        const int out = create_workbook();
        books.push_back(out);
        workbook_by_number(out)->lotus_mode = 1;
        EXPECT_TRUE(set_cell_number(out, 1, 1, 7, 2, nullptr));
        EXPECT_TRUE(set_cell_text(out, 1, 2, 7, "12", nullptr));
        EXPECT_TRUE(set_cell_number(out, 1, 3, 7, 0.5, nullptr));
        EXPECT_TRUE(set_cell_text(out, 1, 4, 7, "apple", nullptr));
        std::vector<std::string> formulas;
        for (const Call& call : calls)
            for (const char* argument : arguments) {
                std::string text = "=@" + call.name;
                if (call.count > 0) {
                    text += "(";
                    for (int a = 0; a < call.count; ++a) text += std::string(a ? "," : "") + (a ? "H3" : argument);
                    text += ")";
                }
                if (set_cell_formula(out, 1, static_cast<int>(formulas.size()) + 1, 0, 1, text.c_str(), nullptr,
                                     nullptr))
                    formulas.push_back(text);
                if (call.count == 0) break;
            }
        recalc_now(out);
        const std::string file = path(std::string("calls.") + extension);
        int written = 0;
        if (std::string(extension) == "wk3") save_wk3_file(out, file.c_str(), &written);
        else save_wk1_file(out, file.c_str(), 1, &written);
        EXPECT_EQ(written, 1);
        const int counted = changed_cell_count();
        Wk1ViewState view;
        EXPECT_EQ(std::string(extension) == "wk3" ? load_wk3_file(back_book, file.c_str(), &view, 0, nullptr)
                                                  : load_wk1_file(back_book, file.c_str(), &view, 0, nullptr),
                  1);
        int labels = 0;
        std::string faults;
        for (int row = 1; row <= static_cast<int>(formulas.size()); ++row) {
            CellRecord* cell = find_cell(back_book, 1, row, 0);
            const std::string ours = cell_edit_text(out, find_cell(out, 1, row, 0));
            if (cell && cell_kind(cell) == CELL_TEXT) {
                ++labels;
                continue;
            }
            if (cell && (cell_kind(cell) == CELL_FORMULA || cell_kind(cell) == CELL_CONSTANT_FORMULA))
                evaluate_formula_cell(back_book, cell);
            const std::string theirs = cell ? cell_edit_text(back_book, cell) : "(nothing)";
            const PeerCell a = program_cell(out, 1, row, 0), b = program_cell(back_book, 1, row, 0);
            // RAND draws anew, NOW reads the clock anew.
            const bool same_value = ours.rfind("=@RAND", 0) == 0 || ours.rfind("=@NOW", 0) == 0 ||
                                    (a.number == b.number && a.text == b.text && (!a.number || a.value == b.value));
            if (theirs != ours || !same_value)
                faults += std::string(extension) + " " + ours + " came back as " + theirs + "\n";
        }
        EXPECT_EQ(counted, labels) << extension;
        return faults;
    }
};

TEST_F(WriterTablesTest, EveryFunctionAWriterEmitsComesBackAsItself) {
    EXPECT_EQ(round_trip(wk1_calls(), "wks"), "");
    EXPECT_EQ(round_trip(wk1_calls(), "wk1"), "");
    EXPECT_EQ(round_trip(wk3_calls(), "wk3"), "");
}

}  // namespace
