#include "model/regex.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model/qlg_error.h"
#include "model/qlstring.h"

namespace {

using uchar = unsigned char;

// ---- module state ----

uchar program[RE_PROGRAM_SIZE] = {RE_END};
bool program_ok = false;
bool program_has_ref = false;
// Changes with every compilation, so that what was derived from an older
// program (the folded classes) is rebuilt.
unsigned program_generation = 0;
int last_error = 0;

// The open groups while compiling (innermost last) and the class being
// filled.
int open_groups[RE_MAX_TAGS];
int open_depth = 0;
uchar* class_being_compiled = nullptr;

// The text of the last re_exec (start and terminator) and the tags of the
// last match in it.
const uchar* text_start = nullptr;
const uchar* text_end = nullptr;
const char* tag_begin[RE_MAX_TAGS];
const char* tag_finish[RE_MAX_TAGS];
bool gave_up = false;
long steps = 0;

// Word characters as a bit set.
uchar word_chars[RE_CLASS_BYTES];
bool word_chars_ready = false;

void default_word_chars() {
    memset(word_chars, 0, sizeof word_chars);
    auto add = [](int c) { word_chars[c >> 3] |= static_cast<uchar>(1u << (c & 7)); };
    for (int c = '0'; c <= '9'; ++c) add(c);
    for (int c = 'A'; c <= 'Z'; ++c) add(c);
    for (int c = 'a'; c <= 'z'; ++c) add(c);
    add('_');
    for (int c = 192; c <= 255; ++c)
        if (c != 215 && c != 247) add(c);
    word_chars_ready = true;
}

inline bool is_word(uchar c) {
    if (!word_chars_ready) default_word_chars();
    return word_chars[c >> 3] & (1u << (c & 7));
}

inline bool in_set(const uchar* set, uchar c) { return set[c >> 3] & (1u << (c & 7)); }

// ---- folding ----

// fold_map[c] is c compared as asked (lower-case form, then the form without
// diacritic); folded_classes[slot] holds the folded forms of the members of
// the program's class number slot. Rebuilt when the program, the flags or
// the character set change.
uchar fold_map[256];
constexpr int MAX_CLASSES = RE_PROGRAM_SIZE / (1 + RE_CLASS_BYTES) + 1;
uchar folded_classes[MAX_CLASSES][RE_CLASS_BYTES];
short class_slot[RE_PROGRAM_SIZE];
struct FoldKey {
    unsigned generation;
    int fold_case;
    int fold_accents;
    const CharacterClassEntry* table;
    bool valid;
} fold_key = {0, 0, 0, nullptr, false};

// The length of the element at pc (a closure with its element and END), 0
// for a byte that is no opcode.
int element_length(int pc) {
    switch (program[pc]) {
    case RE_END: case RE_ANY: case RE_BOL: case RE_EOL: case RE_BOW: case RE_EOW:
        return 1;
    case RE_CHR: case RE_BOT: case RE_EOT: case RE_REF:
        return 2;
    case RE_CCL: case RE_NCL:
        return 1 + RE_CLASS_BYTES;
    case RE_CLO: {
        int inner = pc + 1 < RE_PROGRAM_SIZE ? element_length(pc + 1) : 0;
        return inner ? inner + 2 : 0;
    }
    default:
        return 0;
    }
}

void prepare_fold(int fold_case, int fold_accents) {
    fold_case = fold_case != 0;
    fold_accents = fold_accents != 0;
    if (fold_key.valid && fold_key.generation == program_generation &&
        fold_key.fold_case == fold_case && fold_key.fold_accents == fold_accents &&
        fold_key.table == current_class_table)
        return;
    for (int c = 0; c < 256; ++c) {
        uchar x = static_cast<uchar>(c);
        if (fold_case) x = lower_case_char(x);
        if (fold_accents) x = base_char(x);
        fold_map[c] = x;
    }
    // Walk the program (closures hold their element right after CLO).
    int slot = 0;
    for (int pc = 0; pc < RE_PROGRAM_SIZE && program[pc] != RE_END;) {
        int at = program[pc] == RE_CLO ? pc + 1 : pc;
        if (program[at] == RE_CCL || program[at] == RE_NCL) {
            uchar* folded = folded_classes[slot];
            memset(folded, 0, RE_CLASS_BYTES);
            const uchar* set = program + at + 1;
            for (int m = 0; m < 256; ++m)
                if (in_set(set, static_cast<uchar>(m)))
                    folded[fold_map[m] >> 3] |= static_cast<uchar>(1u << (fold_map[m] & 7));
            class_slot[at] = static_cast<short>(slot++);
        }
        int len = element_length(pc);
        if (!len) break;
        pc += len;
    }
    fold_key = {program_generation, fold_case, fold_accents, current_class_table, true};
}

// Whether the single-character element at pc takes text character c (never
// the terminator).
inline bool element_matches(int pc, uchar c) {
    if (c == 0) return false;
    switch (program[pc]) {
    case RE_CHR:
        return fold_map[c] == fold_map[program[pc + 1]];
    case RE_ANY:
        return true;
    case RE_CCL:
        return in_set(folded_classes[class_slot[pc]], fold_map[c]);
    case RE_NCL:
        return !in_set(folded_classes[class_slot[pc]], fold_map[c]);
    default:
        return false;
    }
}

inline bool at_word_begin(const uchar* start, const uchar* p) {
    return is_word(*p) && (p == start || !is_word(p[-1]));
}

inline bool at_word_end(const uchar* start, const uchar* p) {
    return p != start && is_word(p[-1]) && !is_word(*p);
}

// Tags of a match in progress: start and end offsets from the text start
// for tag n at 2n and 2n + 1, -1 when not set.
constexpr int TAG_SLOTS = 2 * RE_MAX_TAGS;
using Tags = ptrdiff_t[TAG_SLOTS];

void clear_tags(ptrdiff_t* tags) {
    for (int i = 0; i < TAG_SLOTS; ++i) tags[i] = -1;
}

// ---- breadth-first simulation (programs without back references) ----
//
// Threads are kept in priority order: the order in which a backtracking
// matcher would try them (longer closure stretches first, earlier start
// positions first). Each program position holds at most one thread per text
// position: a later arrival there would behave exactly like the earlier,
// higher-priority one, since without back references what follows does not
// depend on the tags. The first thread to reach END, and every thread of
// higher priority that reaches END later, gives the match a backtracking
// matcher would give, in time proportional to program times text.

struct Thread {
    int pc;
    Tags tags;
};

struct ThreadList {
    Thread* threads;
    int count;
};

Thread list_one[RE_PROGRAM_SIZE];
Thread list_two[RE_PROGRAM_SIZE];
unsigned visit_mark[RE_PROGRAM_SIZE];
unsigned visit_generation = 0;

void next_visit_generation() {
    if (++visit_generation == 0) {
        memset(visit_mark, 0, sizeof visit_mark);
        visit_generation = 1;
    }
}

// Follows the zero-width elements from pc at text position p, parking the
// thread at each element that takes a character (and at END).
void add_thread(ThreadList& list, int pc, ptrdiff_t* tags, const uchar* start, const uchar* p) {
    for (;;) {
        if (pc < 0 || pc >= RE_PROGRAM_SIZE || visit_mark[pc] == visit_generation) return;
        visit_mark[pc] = visit_generation;
        uchar op = program[pc];
        switch (op) {
        case RE_BOL:
            if (p != start) return;
            pc += 1;
            break;
        case RE_EOL:
            if (*p) return;
            pc += 1;
            break;
        case RE_BOT:
            tags[2 * program[pc + 1]] = p - start;
            tags[2 * program[pc + 1] + 1] = -1;
            pc += 2;
            break;
        case RE_EOT:
            tags[2 * program[pc + 1] + 1] = p - start;
            pc += 2;
            break;
        case RE_BOW:
            if (!at_word_begin(start, p)) return;
            pc += 1;
            break;
        case RE_EOW:
            if (!at_word_end(start, p)) return;
            pc += 1;
            break;
        case RE_CHR: case RE_ANY: case RE_CCL: case RE_NCL: case RE_END: case RE_CLO: {
            Thread& t = list.threads[list.count++];
            t.pc = pc;
            memcpy(t.tags, tags, sizeof(Tags));
            if (op != RE_CLO) return;
            // The stretch may also end here: after the closure, at lower
            // priority than taking one more character.
            int len = element_length(pc);
            if (!len) return;
            pc += len;
            break;
        }
        default:
            re_fail("bad opcode", op);
            return;
        }
    }
}

// Runs the program from pc0. anchored: only from position from; else from
// every position of the text but its end (only the start for a program
// beginning with BOL). Returns the end of the match and fills result.
const uchar* simulate(const uchar* start, const uchar* from, int pc0, bool anchored,
                      ptrdiff_t* result) {
    ThreadList current = {list_one, 0};
    ThreadList next = {list_two, 0};
    const bool only_first = anchored || program[pc0] == RE_BOL;
    const bool leading_chr = !only_first && program[pc0] == RE_CHR;
    const uchar first_chr = leading_chr ? fold_map[program[pc0 + 1]] : 0;
    const uchar* p = from;
    bool matched = false;
    ptrdiff_t match_end = -1;
    Tags tags;
    next_visit_generation();
    for (;;) {
        if (!matched && (only_first ? p == from : *p != 0)) {
            if (leading_chr && current.count == 0) {
                // Nothing in progress: go straight to the next place where
                // the first character occurs.
                const uchar* skipped = p;
                while (*p && fold_map[*p] != first_chr) ++p;
                if (!*p) break;
                if (p != skipped) next_visit_generation();
            }
            clear_tags(tags);
            tags[0] = p - start;
            add_thread(current, pc0, tags, start, p);
        }
        const uchar c = *p;
        next_visit_generation();
        next.count = 0;
        for (int i = 0; i < current.count; ++i) {
            Thread& t = current.threads[i];
            const uchar op = program[t.pc];
            if (op == RE_END) {
                // Threads after this one have lower priority: drop them.
                matched = true;
                memcpy(result, t.tags, sizeof(Tags));
                match_end = p - start;
                result[1] = match_end;
                break;
            }
            if (op == RE_CLO) {
                if (element_matches(t.pc + 1, c)) {
                    memcpy(tags, t.tags, sizeof(Tags));
                    add_thread(next, t.pc, tags, start, p + 1);
                }
            } else if (element_matches(t.pc, c)) {
                memcpy(tags, t.tags, sizeof(Tags));
                add_thread(next, t.pc + element_length(t.pc), tags, start, p + 1);
            }
        }
        if (c == 0) break;
        if (next.count == 0 && (matched || only_first)) break;
        ThreadList swap = current;
        current = next;
        next = swap;
        ++p;
    }
    return matched ? start + match_end : nullptr;
}

// ---- backtracking (programs with back references) ----
//
// One frame per closure in progress: where its stretch began and where it
// now ends. A frame is taken back one character at a time; when it is
// empty, the frame before it is. Frames belong to distinct closures in
// program order, so their number is bounded by the program area.

struct Frame {
    int after;          // program position after the closure
    const uchar* from;  // where the stretch began
    const uchar* at;    // where it ends now
};

constexpr int MAX_FRAMES = RE_PROGRAM_SIZE / 3 + 1;
Frame frames[MAX_FRAMES];

const uchar* backtrack(const uchar* start, const uchar* p, int pc, ptrdiff_t* tags) {
    int depth = 0;
    for (;;) {
        bool failed = false;
        while (!failed) {
            if (++steps > RE_STEP_LIMIT) {
                gave_up = true;
                return nullptr;
            }
            const uchar op = program[pc];
            switch (op) {
            case RE_END:
                return p;
            case RE_CHR: case RE_ANY: case RE_CCL: case RE_NCL:
                if (element_matches(pc, *p)) {
                    ++p;
                    pc += element_length(pc);
                } else {
                    failed = true;
                }
                break;
            case RE_BOL:
                if (p == start) ++pc; else failed = true;
                break;
            case RE_EOL:
                if (*p == 0) ++pc; else failed = true;
                break;
            case RE_BOT:
                tags[2 * program[pc + 1]] = p - start;
                tags[2 * program[pc + 1] + 1] = -1;
                pc += 2;
                break;
            case RE_EOT:
                tags[2 * program[pc + 1] + 1] = p - start;
                pc += 2;
                break;
            case RE_BOW:
                if (at_word_begin(start, p)) ++pc; else failed = true;
                break;
            case RE_EOW:
                if (at_word_end(start, p)) ++pc; else failed = true;
                break;
            case RE_REF: {
                // A group that has not ended on this path (a reference from
                // inside it) matches nothing.
                const int n = program[pc + 1];
                const ptrdiff_t b = tags[2 * n], e = tags[2 * n + 1];
                if (b < 0 || e < b) {
                    failed = true;
                    break;
                }
                const uchar* g = start + b;
                ptrdiff_t i = 0;
                while (i < e - b && p[i] == g[i]) ++i;
                steps += i;
                if (i < e - b) {
                    failed = true;
                } else {
                    p += i;
                    pc += 2;
                }
                break;
            }
            case RE_CLO: {
                const int len = element_length(pc);
                if (!len || depth == MAX_FRAMES) {
                    re_fail("bad closure", op);
                    return nullptr;
                }
                const uchar* q = p;
                while (element_matches(pc + 1, *q)) ++q;
                steps += q - p;
                frames[depth++] = {pc + len, p, q};
                p = q;
                pc += len;
                break;
            }
            default:
                re_fail("bad opcode", op);
                return nullptr;
            }
        }
        // Take the innermost stretch back by one character.
        for (;;) {
            if (depth == 0) return nullptr;
            Frame& f = frames[depth - 1];
            if (f.at == f.from) {
                --depth;
                continue;
            }
            --f.at;
            p = f.at;
            pc = f.after;
            break;
        }
    }
}

void record_tags(const uchar* start, const ptrdiff_t* tags, int first) {
    for (int n = first; n < RE_MAX_TAGS; ++n) {
        tag_begin[n] = tags[2 * n] >= 0 ? reinterpret_cast<const char*>(start + tags[2 * n]) : nullptr;
        tag_finish[n] =
            tags[2 * n + 1] >= 0 ? reinterpret_cast<const char*>(start + tags[2 * n + 1]) : nullptr;
    }
}

void forget_tags() {
    for (int n = 0; n < RE_MAX_TAGS; ++n) tag_begin[n] = tag_finish[n] = nullptr;
}

// ---- compiling ----

const char* compile_failure(int message) {
    program[0] = RE_END;
    program_ok = false;
    program_has_ref = false;
    class_being_compiled = nullptr;
    open_depth = 0;
    ++program_generation;
    last_error = message;
    return message_text(message);
}

}  // namespace

const char* re_compile(const char* pattern) {
    if (!pattern || !*pattern) {
        if (program_ok) {
            last_error = 0;
            return nullptr;
        }
        return compile_failure(REGEX_NO_PREVIOUS);
    }
    ++program_generation;
    program_ok = false;
    program_has_ref = false;
    open_depth = 0;
    int mp = 0;          // where the next element goes
    int last = -1;       // where the last element begins
    int next_group = 1;  // the number the next group gets
    // Room for k more bytes and the closing END.
    auto room = [&mp](int k) { return mp + k + 1 <= RE_PROGRAM_SIZE; };
    const uchar* first = reinterpret_cast<const uchar*>(pattern);
    for (const uchar* p = first; *p; ++p) {
        uchar c = *p;
        bool literal = false;
        switch (c) {
        case '.':
            if (!room(1)) return compile_failure(FN_ERR_REGEX);
            last = mp;
            program[mp++] = RE_ANY;
            break;
        case '^':
            if (p != first) {
                literal = true;
                break;
            }
            last = mp;
            program[mp++] = RE_BOL;
            break;
        case '$':
            if (p[1]) {
                literal = true;
                break;
            }
            if (!room(1)) return compile_failure(FN_ERR_REGEX);
            last = mp;
            program[mp++] = RE_EOL;
            break;
        case '[': {
            if (!room(1 + RE_CLASS_BYTES)) return compile_failure(FN_ERR_REGEX);
            last = mp;
            ++p;
            uchar op = RE_CCL;
            if (*p == '^') {
                op = RE_NCL;
                ++p;
            }
            program[mp++] = op;
            class_being_compiled = program + mp;
            memset(class_being_compiled, 0, RE_CLASS_BYTES);
            mp += RE_CLASS_BYTES;
            if (*p == '-' || *p == ']') re_set_class_bit(*p++);
            while (*p && *p != ']') {
                if (*p == '-' && p[1] && p[1] != ']') {
                    // A range: the character before "-" is already in.
                    for (int ch = p[-1] + 1; ch <= p[1]; ++ch) re_set_class_bit(ch);
                    p += 2;
                } else {
                    re_set_class_bit(*p++);
                }
            }
            class_being_compiled = nullptr;
            if (!*p) return compile_failure(REGEX_MISSING_RBRACKET);
            break;
        }
        case '*':
        case '+': {
            if (last < 0) return compile_failure(REGEX_EMPTY_CLOSURE);
            const uchar op = program[last];
            if (op == RE_CLO) break;  // a closure of a closure is the closure
            if (op != RE_CHR && op != RE_ANY && op != RE_CCL && op != RE_NCL)
                return compile_failure(REGEX_ILLEGAL_CLOSURE);
            const int len = mp - last;
            if (c == '+') {
                // x+ is xx*: repeat the element, then close the copy.
                if (!room(len + 2)) return compile_failure(FN_ERR_REGEX);
                memcpy(program + mp, program + last, len);
                last = mp;
                mp += len;
            }
            if (!room(2)) return compile_failure(FN_ERR_REGEX);
            memmove(program + last + 1, program + last, len);
            program[last] = RE_CLO;
            ++mp;
            program[mp++] = RE_END;
            break;
        }
        case '\\': {
            const uchar e = p[1];
            if (!e) {
                // A backslash that ends the pattern stands for itself.
                literal = true;
                break;
            }
            ++p;
            switch (e) {
            case '(':
                if (next_group >= RE_MAX_TAGS) return compile_failure(REGEX_TOO_MANY_PARENS);
                if (!room(2)) return compile_failure(FN_ERR_REGEX);
                last = mp;
                program[mp++] = RE_BOT;
                program[mp++] = static_cast<uchar>(next_group);
                open_groups[++open_depth] = next_group++;
                break;
            case ')':
                if (open_depth == 0) return compile_failure(REGEX_UNMATCHED_RPAREN);
                if (last >= 0 && program[last] == RE_BOT && program[last + 1] == open_groups[open_depth])
                    return compile_failure(REGEX_NULL_PATTERN_PARENS);
                if (!room(2)) return compile_failure(FN_ERR_REGEX);
                last = mp;
                program[mp++] = RE_EOT;
                program[mp++] = static_cast<uchar>(open_groups[open_depth--]);
                break;
            case '<':
                if (!room(1)) return compile_failure(FN_ERR_REGEX);
                last = mp;
                program[mp++] = RE_BOW;
                break;
            case '>':
                if (last >= 0 && program[last] == RE_BOW)
                    return compile_failure(REGEX_NULL_PATTERN_ANGLES);
                if (!room(1)) return compile_failure(FN_ERR_REGEX);
                last = mp;
                program[mp++] = RE_EOW;
                break;
            case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
                const int n = e - '0';
                if (open_depth > 0 && open_groups[open_depth] == n)
                    return compile_failure(REGEX_CYCLICAL_REFERENCE);
                if (n >= next_group) return compile_failure(REGEX_UNDETERMINED_REFERENCE);
                if (!room(2)) return compile_failure(FN_ERR_REGEX);
                last = mp;
                program[mp++] = RE_REF;
                program[mp++] = static_cast<uchar>(n);
                program_has_ref = true;
                break;
            }
            default:
                c = e;
                literal = true;
                break;
            }
            break;
        }
        default:
            literal = true;
            break;
        }
        if (literal) {
            if (!room(2)) return compile_failure(FN_ERR_REGEX);
            last = mp;
            program[mp++] = RE_CHR;
            program[mp++] = c;
        }
    }
    if (open_depth > 0) return compile_failure(REGEX_UNMATCHED_LPAREN);
    program[mp] = RE_END;
    program_ok = true;
    last_error = 0;
    return nullptr;
}

int re_last_error() { return last_error; }

int re_exec(const char* text) { return re_exec_folded(text, 0, 0); }

int re_exec_folded(const char* text, int fold_case, int fold_accents) {
    forget_tags();
    gave_up = false;
    steps = 0;
    text_start = reinterpret_cast<const uchar*>(text);
    text_end = text ? text_start + strlen(text) : nullptr;
    if (!program_ok || !text) return 0;
    prepare_fold(fold_case, fold_accents);
    const uchar* start = text_start;
    Tags tags;
    if (!program_has_ref) {
        const uchar* end = simulate(start, start, 0, false, tags);
        if (!end) return 0;
        record_tags(start, tags, 0);
        return 1;
    }
    const uchar* p = start;
    if (program[0] == RE_BOL) {
        clear_tags(tags);
        tags[0] = 0;
        const uchar* end = backtrack(start, p, 0, tags);
        if (!end) return 0;
        tags[1] = end - start;
        record_tags(start, tags, 0);
        return 1;
    }
    if (program[0] == RE_CHR) {
        const uchar want = fold_map[program[1]];
        while (*p && fold_map[*p] != want) ++p;
        if (!*p) return 0;
    }
    for (; *p && !gave_up; ++p) {
        clear_tags(tags);
        tags[0] = p - start;
        const uchar* end = backtrack(start, p, 0, tags);
        if (end) {
            tags[1] = end - start;
            record_tags(start, tags, 0);
            return 1;
        }
    }
    return 0;
}

int re_exec_gave_up() { return gave_up; }

const char* re_match_here(const char* position, int program_position, int fold_case,
                          int fold_accents) {
    gave_up = false;
    steps = 0;
    if (!program_ok || !position || program_position < 0 || program_position >= RE_PROGRAM_SIZE)
        return nullptr;
    // Only the beginning of an element will do.
    int pc = 0;
    while (pc < program_position && program[pc] != RE_END) {
        const int len = element_length(pc);
        if (!len) return nullptr;
        pc += len;
    }
    if (pc != program_position) return nullptr;
    const uchar* p = reinterpret_cast<const uchar*>(position);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uchar* start = text_start && at >= reinterpret_cast<uintptr_t>(text_start) &&
                                 at <= reinterpret_cast<uintptr_t>(text_end)
                             ? text_start
                             : p;
    prepare_fold(fold_case, fold_accents);
    Tags tags;
    clear_tags(tags);
    const uchar* end = program_has_ref ? backtrack(start, p, pc, tags)
                                       : simulate(start, p, pc, true, tags);
    if (!end) return nullptr;
    record_tags(start, tags, 1);
    return reinterpret_cast<const char*>(end);
}

const char* re_tag_start(int n) { return n >= 0 && n < RE_MAX_TAGS ? tag_begin[n] : nullptr; }

const char* re_tag_end(int n) { return n >= 0 && n < RE_MAX_TAGS ? tag_finish[n] : nullptr; }

int re_substitute(const char* tmpl, char* out, size_t out_size) {
    if (!out || out_size == 0) return 0;
    size_t k = 0;
    auto finish = [&](int result) {
        out[k] = '\0';
        return result;
    };
    if (!tmpl || !tag_begin[0] || !tag_finish[0]) return finish(0);
    for (const char* s = tmpl; *s; ++s) {
        int n = -1;
        char ch = *s;
        if (ch == '&') {
            n = 0;
        } else if (ch == '\\') {
            ch = *++s;
            if (!ch) break;
            if (ch >= '0' && ch <= '9') n = ch - '0';
        }
        if (n < 0) {
            if (k + 1 >= out_size) return finish(0);
            out[k++] = ch;
            continue;
        }
        const char* b = tag_begin[n];
        const char* e = tag_finish[n];
        if (!b || !e) continue;
        while (b < e && *b) {
            if (k + 1 >= out_size) return finish(0);
            out[k++] = *b++;
        }
        if (b < e) return finish(0);  // the text was changed since the match
    }
    return finish(1);
}

void re_set_word_chars(const char* chars) {
    if (!chars || !*chars || !word_chars_ready) default_word_chars();
    if (!chars) return;
    for (const uchar* p = reinterpret_cast<const uchar*>(chars); *p; ++p)
        word_chars[*p >> 3] |= static_cast<uchar>(1u << (*p & 7));
}

int re_is_word_char(int c) { return is_word(static_cast<uchar>(c)); }

void re_set_class_bit(int c) {
    if (!class_being_compiled) return;
    const uchar b = static_cast<uchar>(c);
    class_being_compiled[b >> 3] |= static_cast<uchar>(1u << (b & 7));
}

void re_fail(const char* text, int opcode) {
    char detail[256];
    snprintf(detail, sizeof detail, "%s [opcode %o]", text ? text : "", opcode);
    report_error(0, 0, REPORT_STDERR, "regex", FN_ERR_REGEX, detail);
}

const unsigned char* re_program() { return program; }

int re_program_valid() { return program_ok; }
