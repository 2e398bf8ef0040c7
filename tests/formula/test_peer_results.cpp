// Our financial and date built-ins against Gnumeric's: the peer's formulas
// go into a Gnumeric XML file, ssconvert recalculates it and writes the raw
// values, and each must equal ours (the financial ones to 1e-12 relative,
// IRR to 1e-9, the dates exactly). The peer spells some functions
// differently: PMT(p, r, n) is its -PMT(r, n, p), CTERM and TERM are NPER.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "model/date.h"

namespace {

// The text in ours starts with an equals sign because it goes to eval(). The one in peer has none,
// since peer_values() writes it into the file itself.
struct PeerCase {
    std::string ours;
    std::string peer;
    double relative;  // 0: exactly
};

// Replaces character by character, so the "&" of an entity just written is not escaped again.
// Quotes may stay, because the result is used as element content and not in an attribute.
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The peer's values of the formulas, one per formula, read at full
// precision; empty when ssconvert could not run.
std::vector<long double> peer_values(const std::vector<PeerCase>& cases) {
    // mkdtemp() writes the chosen name over the X's, so this has to be an array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/qell_peer_XXXXXX";
    // An empty result is how failure is told: compare() then finds fewer values than cases.
    if (!mkdtemp(pattern)) return {};
    std::string dir = pattern;
    std::string in = dir + "/cases.gnumeric", out = dir + "/values.csv";
    {
        // The block ends the stream's life before the fork, so the whole file is on disk when
        // ssconvert opens it.
        std::ofstream f(in);
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
             "<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>\n"
             "<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>1</gnm:MaxCol>"
          << "<gnm:MaxRow>" << cases.size() << "</gnm:MaxRow><gnm:Cells>\n";
        // Case i goes into row i of the one column, so line i of the output is its value.
        // compare() relies on this order.
        for (size_t i = 0; i < cases.size(); ++i)
            f << "<gnm:Cell Row=\"" << i << "\" Col=\"0\">=" << xml_escaped(cases[i].peer) << "</gnm:Cell>\n";
        f << "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n";
    }
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        // execlp() returns only when the program could not be started. _exit() then ends the child
        // without running the exit handlers or flushing the stream buffers it shares as copies
        // with the test program.
        execlp("ssconvert", "ssconvert", "--recalc", "-T", "Gnumeric_stf:stf_assistant", "-O",
               "format=raw separator=,", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Waits until the child is done, so that its output is complete before it is read. The status
    // is not looked at: a run that wrote nothing shows as missing values.
    waitpid(child, &status, 0);
    std::vector<long double> values;
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) values.push_back(std::strtold(line.c_str(), nullptr));
    // rmdir() removes just an empty directory, so both files have to go first.
    std::remove(out.c_str());
    std::remove(in.c_str());
    rmdir(dir.c_str());
    return values;
}

struct PeerTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        // Column 20 is U. The place lies clear of the data cells of these tests, which reach no
        // further than column H and row 9.
        eval_row = 200;
        eval_column = 20;
    }
    void compare(const std::vector<PeerCase>& cases) {
        std::vector<long double> peer = peer_values(cases);
        // Has to come before the loop, which uses the same index for both lists.
        ASSERT_EQ(peer.size(), cases.size()) << "ssconvert (gnumeric) did not give every value";
        for (size_t i = 0; i < cases.size(); ++i) {
            // Names both formulas in the message of any failure in this round.
            SCOPED_TRACE(cases[i].ours + " against " + cases[i].peer);
            Value v = eval(cases[i].ours);
            ASSERT_EQ(v.tag, VAL_NUMBER) << describe_value(v);
            double ours = v.number;
            // The peer's value is read as long double and rounded to double once, so that both
            // sides have the same precision when they are compared.
            double theirs = static_cast<double>(peer[i]);
            if (cases[i].relative == 0)
                EXPECT_EQ(ours, theirs);
            else
                EXPECT_LE(std::fabs(ours - theirs), cases[i].relative * std::fabs(theirs)) << ours << " vs " << theirs;
        }
    }
};

TEST_F(PeerTest, FinancialFunctions) {
    number(1, 0, -100);  // A1..A2
    number(2, 0, 110);
    number(1, 1, -1000);  // B1..B4
    number(2, 1, 300);
    number(3, 1, 400);
    number(4, 1, 500);
    number(1, 2, 110);  // C1..C2
    number(2, 2, 121);
    const double r = 1e-12;
    // The peer's sheet holds nothing but the formulas, so its side spells the cash flows out as
    // constants. They must stay equal to the cells filled above: A1..A2 is {-100,110}, an IRR of
    // 10 percent.
    std::vector<PeerCase> cases = {
        {"=PMT(1000,0.01,12)", "-PMT(0.01,12,1000)", r},
        {"=PMT(250000,0.005,360)", "-PMT(0.005,360,250000)", r},
        {"=PMT(250,0.2,3)", "-PMT(0.2,3,250)", r},
        {"=PV(100,0.01,12)", "-PV(0.01,12,100)", r},
        {"=PV(50,0.07,30)", "-PV(0.07,30,50)", r},
        {"=FV(100,0.01,12)", "-FV(0.01,12,100)", r},
        {"=FV(20,0.003,480)", "-FV(0.003,480,20)", r},
        {"=RATE(200,100,5)", "RATE(5,0,-100,200)", r},
        {"=RATE(1000,300,10)", "RATE(10,0,-300,1000)", r},
        {"=IRR(0.1,A1..A2)", "IRR({-100,110},0.1)", 1e-9},
        {"=IRR(0.1,B1..B4)", "IRR({-1000,300,400,500},0.1)", 1e-9},
        {"=NPV(0.1,C1..C2)", "NPV(0.1,110,121)", r},
        {"=NPV(0.05,B1..B4)", "NPV(0.05,-1000,300,400,500)", r},
        {"=SLN(1000,100,9)", "SLN(1000,100,9)", r},
        {"=SLN(7.5,0.25,3)", "SLN(7.5,0.25,3)", r},
        {"=SYD(1000,100,9,3)", "SYD(1000,100,9,3)", r},
        {"=SYD(30000,7500,10,10)", "SYD(30000,7500,10,10)", r},
        {"=CTERM(0.1,200,100)", "NPER(0.1,0,-100,200)", r},
        {"=TERM(100,0.1,1000)", "NPER(0.1,-100,0,1000)", r},
        // Small rates, no rate, and a life too long to walk period by period.
        {"=FV(100,1e-12,10)", "-FV(1e-12,10,100)", r},
        {"=PV(100,1e-9,10)", "-PV(1e-9,10,100)", r},
        {"=PMT(1000,1e-17,10)", "-PMT(1e-17,10,1000)", r},
        {"=TERM(100,0,1000)", "NPER(0,-100,0,1000)", r},
        {"=CTERM(1e-12,200,100)", "NPER(1e-12,0,-100,200)", r},
        {"=DDB(1000,0,2000000000,2000000000)", "DDB(1000,0,2000000000,2000000000)", r},
        {"=DDB(1000,0,2000000000,1000000)", "DDB(1000,0,2000000000,1000000)", r},
    };
    // Covers every period of a short life, including the one where the salvage value cuts in. For
    // 1000, 100, 5 the book value before period 5 is 1000 * 0.6^4 = 129.6, so just 29.6 may still
    // be written off.
    for (int period = 1; period <= 5; ++period) {
        std::string p = std::to_string(period);
        cases.push_back({"=DDB(1000,100,5," + p + ")", "DDB(1000,100,5," + p + ")", r});
        cases.push_back({"=DDB(2400,300,10," + p + ")", "DDB(2400,300,10," + p + ")", r});
    }
    // The book value shrinks by 1/60 a period and meets the salvage value 15000 during period 72.
    // The periods 71, 72 and 73 are the last full amount, the cut one and the first with nothing
    // left.
    for (int period : {1, 2, 20, 71, 72, 73, 120}) {
        std::string p = std::to_string(period);
        cases.push_back({"=DDB(50000,15000,120," + p + ")", "DDB(50000,15000,120," + p + ")", r});
    }
    compare(cases);
}

TEST_F(PeerTest, DateFunctionsFromMarch1900On) {
    std::vector<PeerCase> cases;
    // Serial 61 is 1 March 1900, the first day compared. Most of the others are ends of months,
    // where moving by months has to shorten the day, as from 31 January to February.
    const int dates[] = {61, 90, date_serial(1900, 12, 31), date_serial(2000, 1, 31), date_serial(2000, 2, 29),
                         date_serial(2001, 3, 31), date_serial(2023, 8, 31), date_serial(2024, 1, 6),
                         date_serial(2099, 12, 31)};
    // Besides staying and moving by one month, these cross a year's end in both directions: -13
    // and 25 are a month more than one and two years.
    const int months[] = {0, 1, -1, 11, -13, 25};
    int holiday_row = 0;
    for (int d : dates) {
        std::string s = std::to_string(d);
        // Our holidays come from cells: H1, H2, ... hold each date's.
        number(++holiday_row, 7, d + 2);
        std::string holiday_cell = "H" + std::to_string(holiday_row);
        cases.push_back({"=WEEKDAY(" + s + ")", "WEEKDAY(" + s + ")", 0});
        for (int m : months) {
            std::string n = std::to_string(m);
            // 31 days a month is the furthest a step back can reach, so no target before serial 61
            // gets through. Serial 90 with -1 gives 59 and is left out.
            if (d + m * 31 < 61) continue;  // before March 1900
            cases.push_back({"=EDATE(" + s + "," + n + ")", "EDATE(" + s + "," + n + ")", 0});
            cases.push_back({"=EOMONTH(" + s + "," + n + ")", "EOMONTH(" + s + "," + n + ")", 0});
        }
        // The holiday is two days after the start. It lies outside the spans 0 and 1, where it
        // must change nothing, and inside the longer ones.
        for (int span : {0, 1, 6, 13, 400}) {
            std::string e = std::to_string(d + span);
            cases.push_back({"=NETWORKDAYS(" + s + "," + e + ")", "NETWORKDAYS(" + s + "," + e + ")", 0});
            std::string h = std::to_string(d + 2);
            cases.push_back({"=NETWORKDAYS(" + s + "," + e + "," + holiday_cell + ")",
                             "NETWORKDAYS(" + s + "," + e + "," + h + ")", 0});
        }
    }
    // All cases go to the peer in one file, so ssconvert is started once for the whole test.
    compare(cases);
}

}  // namespace
