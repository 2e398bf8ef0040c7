// What the Excel tests share: the peer fixtures and their script, xlrd's
// reading of a file, the cells of a workbook in the same form, and the
// bytes of BIFF records and files built by hand.
#pragma once
#include "tests/fileio/exchange_fixture.h"

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/compound_file.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"

// Gives the Excel tests two views of a file and the means to build one. One view comes from an
// external Python script, whose bar-separated lines are split first and unescaped afterwards; the
// other is read from the workbook in memory, and peer_cells and our_cells return both in the same
// map type. The builders nest: words and bytes make record bodies, records make substreams, and
// biff5_workbook joins these into a stream that write_book_stream wraps in a compound file. Apart
// from formula_at, which falls back on the fixture's current book, the helpers depend only on
// their arguments.
struct XlsTest : ExchangeTest {
    static std::string data(const std::string& name) {
        return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/xls/" + name;
    }

    // The standard output of the peer script with the arguments.
    static std::string peer(const std::string& arguments, int* status = nullptr) {
        std::string out;
        // The shell sees the arguments as they stand, so callers put file names in single quotes
        // themselves.
        const std::string command = "/usr/bin/python3 '" QELL_SOURCE_DIR "/tests/fileio/xls_peer.py' " + arguments;
        FILE* pipe = popen(command.c_str(), "r");
        // Without a pipe the output is empty and status keeps the caller's value.
        if (!pipe) return out;
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
        // pclose waits for the script and returns a wait status, not an exit code: exit code 3
        // arrives as 768 and has to be unpacked. A script ended by a signal gives -1.
        const int result = pclose(pipe);
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
    }

    // The lines of a peer's output, without their line ends.
    static std::vector<std::string> lines_of(const std::string& out) {
        std::vector<std::string> lines;
        // A final line end adds no empty line, but an empty line in the middle is kept: "a", an
        // empty line and "b" give three entries.
        for (size_t start = 0; start < out.size();) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            lines.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // A cell as both sides list it: the kind (n number, s text, b, e) and
    // the value.
    using Position = std::tuple<int, int, int>;
    // For a number, peer_cells keeps the script's spelling in text while our_cells leaves it
    // empty, so numbers are compared by the number field. Texts have number 0 on both sides.
    struct Seen {
        char kind;
        std::string text;
        double number;
    };
    using Cells = std::map<Position, Seen>;

    // Backslash n is a line end and backslash p a bar, the two characters that would break the
    // line format. Any other escaped character stands for itself, and a lone backslash at the end
    // is kept.
    static std::string unescape(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char c = text[++i];
                out += c == 'n' ? '\n' : c == 'p' ? '|' : c;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // The cells xlrd reads.
    static Cells peer_cells(const std::string& file) {
        Cells cells;
        const std::string out = peer("dump '" + file + "'");
        for (const std::string& line : lines_of(out)) {
            int sheet, row, column;
            char kind;
            int used = 0;
            // %n stores how many characters were read and does not count as a conversion, hence 4.
            // For "1|2|3|n|4.5" used is 8, where the value starts. Lines of another form are
            // skipped.
            if (sscanf(line.c_str(), "%d|%d|%d|%c|%n", &sheet, &row, &column, &kind, &used) != 4) continue;
            const std::string value = unescape(line.substr(used));
            cells[{sheet, row, column}] = Seen{kind, value, kind == 's' ? 0 : strtod(value.c_str(), nullptr)};
        }
        return cells;
    }

    // What Gnumeric (recalculated) and LibreOffice show in the file:
    // "gnumeric|s|r|c" or "calc|s|r|c" -> the value and the formula.
    static std::map<std::string, std::pair<std::string, std::string>> peer_values(const std::string& file) {
        std::map<std::string, std::pair<std::string, std::string>> seen;
        const std::string out = peer("peers '" + file + "'");
        for (const std::string& line : lines_of(out)) {
            std::vector<std::string> f;
            size_t from = 0;
            // The loop stores the fields that end in a bar, and the last field is added after it.
            // Bars inside a value are still escaped here, so unescaping before the split would
            // break the count of six fields.
            for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
                f.push_back(line.substr(from, bar - from));
            f.push_back(line.substr(from));
            if (f.size() == 6) seen[f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3]] = {unescape(f[4]), unescape(f[5])};
        }
        return seen;
    }

    // The cells with a value of the workbook, numbers and texts.
    static Cells our_cells(int workbook) {
        Cells cells;
        Workbook* w = workbook_by_number(workbook);
        for (int sheet = 1; sheet <= w->sheet_count; ++sheet) {
            // Rows count from 1 and columns from 0. Cells beyond row 200 or column 39 are not
            // listed, so test data has to stay inside these bounds.
            for (int row = 1; row <= 200; ++row) {
                for (int column = 0; column < 40; ++column) {
                    CellValue value{};
                    CellRecord* c = get_cell_value(workbook, sheet, row, column, &value);
                    // Cells that hold only a format, and aliases, have no value of their own to
                    // compare.
                    if (!c || cell_kind(c) == CELL_FORMAT_ONLY || cell_kind(c) == CELL_ALIAS) continue;
                    if (value.form == VALUE_NUMBER) {
                        cells[{sheet, row, column}] = Seen{'n', "", value.number};
                    } else if (value.form == VALUE_HEAP_STRING || value.form == VALUE_INLINE_STRING) {
                        cells[{sheet, row, column}] = Seen{'s', value.text ? value.text : "", 0};
                    } else {
                        // Values that are neither number nor text, such as errors, are listed as
                        // kind x without their content.
                        cells[{sheet, row, column}] = Seen{'x', "", 0};
                    }
                    // The caller owns the text of a string value. It was copied into the map
                    // above, so it can be freed here.
                    if (value.form == VALUE_HEAP_STRING || value.form == VALUE_INLINE_STRING) QLfree(value.text);
                }
            }
        }
        return cells;
    }

    // The formula of a cell as the user edits it ("" for another cell).
    std::string formula_at(int sheet, int row, int column, int of = 0) {
        // An of of 0 means the fixture's own book.
        const int workbook = of ? of : book;
        CellRecord* c = find_cell(workbook, sheet, row, column);
        if (!c || (cell_kind(c) != CELL_FORMULA && cell_kind(c) != CELL_CONSTANT_FORMULA)) return "";
        return cell_edit_text(workbook, c);
    }

    // ---- BIFF bytes built by hand ----

    static void put16(std::string* out, unsigned v) {
        out->push_back(static_cast<char>(v & 0xFF));
        out->push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    // The low word goes first, which makes all four bytes little-endian.
    static void put32(std::string* out, uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }
    static void put_double(std::string* out, double value) {
        uint8_t bytes[8];
        write_double_le(bytes, value);
        out->append(reinterpret_cast<const char*>(bytes), 8);
    }
    // The length word counts the body without the four header bytes and holds 16 bits, so a body
    // must stay below 65536 bytes.
    static std::string record(unsigned id, const std::string& body) {
        std::string out;
        put16(&out, id);
        put16(&out, static_cast<unsigned>(body.size()));
        return out + body;
    }
    static std::string words(std::initializer_list<unsigned> values) {
        std::string out;
        for (unsigned v : values) put16(&out, v);
        return out;
    }
    static std::string bytes(std::initializer_list<int> values) {
        std::string out;
        for (int v : values) out.push_back(static_cast<char>(v));
        return out;
    }
    // The length takes one byte, so the text may have at most 255 characters. label writes its
    // length as a 16-bit word instead.
    static std::string counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

    // BIFF5 records of a workbook's globals: BOF, one BOUNDSHEET per name
    // (positions filled in by biff5_workbook), and the sheets' substreams.
    static std::string bof(unsigned id, unsigned version, unsigned type) {
        return record(id, words({version, type, 0, 0}));
    }
    // The body is 14 bytes: row, column and xf as words, then the 8-byte double.
    static std::string number(unsigned id, int row, int column, double value, int xf = 0) {
        std::string body = words({static_cast<unsigned>(row), static_cast<unsigned>(column), static_cast<unsigned>(xf)});
        put_double(&body, value);
        return record(id, body);
    }
    static std::string label(unsigned id, int row, int column, const std::string& text, int xf = 0) {
        return record(id, words({static_cast<unsigned>(row), static_cast<unsigned>(column), static_cast<unsigned>(xf),
                                 static_cast<unsigned>(text.size())}) +
                              text);
    }
    static std::string eof() { return record(0x000A, ""); }

    // A BIFF5 workbook: the globals (with extra records) and one substream
    // per sheet, each given as its records between BOF and EOF.
    static std::string biff5_workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                                      const std::string& globals = "") {
        std::string head = bof(0x0809, 0x0500, 5) + globals;
        // A BOUNDSHEET record is 4 header bytes, 7 fixed ones (the 4-byte position, two zero bytes
        // and the name's length) and the name.
        size_t boundsheets = 0;
        for (const auto& s : sheets) boundsheets += 4 + 7 + s.first.size();
        // The sheets start after the BOF, the extra globals, the BOUNDSHEET list and the 4-byte
        // EOF. One sheet named "A" without extra globals starts at 12 + 12 + 4 = 28. The record
        // sizes are known beforehand, so the positions can be written before the streams exist.
        size_t position = head.size() + boundsheets + 4;
        std::string list;
        std::vector<std::string> streams;
        for (const auto& s : sheets) {
            std::string body;
            put32(&body, static_cast<uint32_t>(position));
            body += bytes({0, 0}) + counted(s.first);
            list += record(0x0085, body);
            // Substream type 16 marks a worksheet, where the globals above have 5.
            std::string stream = bof(0x0809, 0x0500, 16) + s.second + eof();
            // The next sheet starts where this one ends; an empty sheet takes 16 bytes, its BOF
            // and EOF.
            position += stream.size();
            streams.push_back(stream);
        }
        // This order has to match the sum behind position, or the BOUNDSHEET records point into
        // the wrong place.
        std::string out = head + list + eof();
        for (const std::string& s : streams) out += s;
        return out;
    }

    void write_file(const std::string& file, const std::string& content) {
        FILE* f = fopen(file.c_str(), "wb");
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    static std::string read_file(const std::string& file) {
        std::string out;
        // A file that cannot be opened reads as empty.
        if (FILE* f = fopen(file.c_str(), "rb")) {
            char block[4096];
            size_t got;
            while ((got = fread(block, 1, sizeof block, f)) > 0) out.append(block, got);
            fclose(f);
        }
        return out;
    }
    // The bytes written as a compound document's "Book" stream.
    void write_book_stream(const std::string& file, const std::string& stream) {
        CompoundFile* out = create_compound_file(file.c_str(), 1);
        ASSERT_NE(out, nullptr);
        const int entry = add_compound_entry(out, "Book", COMPOUND_STREAM);
        // The stream is written, then finished, then the file closed, and each step must report 1
        // before the next one runs.
        ASSERT_EQ(::write_compound(out, entry, stream.data(), static_cast<long>(stream.size())), 1);
        ASSERT_EQ(finish_compound_stream(out, entry), 1);
        ASSERT_EQ(close_compound_file(out), 1);
    }
};
