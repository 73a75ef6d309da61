// The commands that show records or search for them: LIST and DISPLAY (one line per record
// to the console, the alternate file, the printer and a TO FILE text file), LOCATE and
// CONTINUE (a search kept in the work area), and LABEL FORM and REPORT FORM, which the
// companion module carries out.
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/console.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/companion.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"
#include "runtime/db/scope_walker.h"
#include "runtime/db/text_files.h"
#include "runtime/output/channels.h"
#include "runtime/output/colors.h"
#include "runtime/output/output.h"

namespace vok {

namespace {

constexpr int kListExpressionsMax = 15;
constexpr std::size_t kListFileNameMax = 64;
constexpr int kRecnoWidth = 7;

// LIST and DISPLAY operands after the descriptor.
enum ListArg : unsigned {
    kListWhile = 1, kListFor, kListColour, kListScope, kListCount, kListNumbers, kListAlias,
    kListPrinter, kListFile, kListFirstExpression
};

struct ListJob {
    int area;
    bool numbers;
    int file;                // TO FILE handle, -1 none
    std::vector<int> expressions;
    std::string line;
};

void emit(ListJob& job, const char* text, std::size_t n) {
    say_to_destination(text, n, kOutPrint);
    job.line.append(text, n);
}

// A value as LIST writes it: a text as it is, anything else as its display text.
void emit_value(ListJob& job, const std::uint8_t* op) {
    std::int32_t n = 0;
    if (value_type_letter(op) == 'C' && operand_eval(op, KM_TEXT) == 0) {
        emit(job, reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        return;
    }
    const char* t = value_to_text(op, &n);
    emit(job, t, static_cast<std::size_t>(n));
}

void list_record(void* context) {
    auto* job = static_cast<ListJob*>(context);
    WorkArea* w = area_in_use(job->area);
    print_newline(0);
    job->line = "\r\n";
    if (job->numbers) {
        std::string n = std::to_string(w->table->record_number(w));
        if (n.size() < static_cast<std::size_t>(kRecnoWidth)) n.insert(0, kRecnoWidth - n.size(), ' ');
        n += ' ';
        emit(*job, n.data(), n.size());
    }
    const char mark = w->table->is_deleted(job->area) ? set_state.set_delmark : ' ';
    emit(*job, &mark, 1);
    if (job->expressions.empty()) {
        // Without expressions every field is shown; a memo field by the word "Memo".
        for (int i = 0; i < w->field_count; ++i) {
            const AreaField& f = w->fields[i];
            if (f.type == 'M') {
                emit(*job, "Memo", 4);
            } else if (read_field_value(f.name, job->area)) {
                push_acc_value();
                emit_value(*job, reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
                pop_kxrpn();
            }
            emit(*job, " ", 1);
        }
    }
    for (int h : job->expressions) {
        ValueRecord* v = cb_eval(h);
        emit_value(*job, reinterpret_cast<const std::uint8_t*>(v));
        pop_kxrpn();
        emit(*job, " ", 1);
    }
    if (job->file > 0 && fh_write(job->file, static_cast<std::uint32_t>(job->line.size()), job->line.data()) != job->line.size())
        rt_error(ERR_WRITE);
}

void list_command(const VWord* args) {
    init_work_areas();
    const unsigned argc = lib_argc(args);
    CommandUnits units;
    const int while_block = units.add(args[kListWhile]);
    const int for_block = units.add(args[kListFor]);
    const std::uint8_t* colour = arg_op(args[kListColour]);
    // The colour and the file may be texts the program computes ("(cName)", "&cName"): read
    // as values, an empty text meaning none.
    if (arg_text(colour).length > 0) con_set_attr(color_first(colour));
    CurrentAreaKept kept;
    const int a = alias_to_area(arg_op(args[kListAlias]));
    areas.current_area = a;
    const bool to_printer = logical_arg(args, kListPrinter);
    const std::uint8_t print_before = set_state.b[SET_PRINT];
    struct Restore {
        std::uint8_t print;
        bool opened;
        int file = -1;
        ~Restore() {
            if (file > 0) fh_close(file);
            if (opened) channel_close(kPrinterChannel);
            set_state.b[SET_PRINT] = print;
            con_sync_cursor();
        }
    } restore{print_before, to_printer && !print_before};
    if (to_printer) {
        set_state.b[SET_PRINT] = 1;
        prn_open();
    }
    const std::uint8_t* file_op = arg_op(args[kListFile]);
    if (arg_text(file_op).length > 0) {
        const std::string path = text_file_path(file_op, kListFileNameMax, false);
        restore.file = fh_open(path.c_str(), "c");
        if (restore.file <= 0) rt_error(ERR_FILE_OPEN, file_op);
    }
    ListJob job{a, false, restore.file, {}, {}};
    job.numbers = logical_arg(args, kListNumbers);
    for (unsigned i = kListFirstExpression; i <= argc && job.expressions.size() < kListExpressionsMax; ++i)
        job.expressions.push_back(units.add(args[i]));
    std::uint8_t count_room[9];
    walk_scope(list_record, &job, arg_op(args[kListScope]), count_arg(args, kListCount, count_room), while_block,
               for_block);
}

// ---- LOCATE and CONTINUE ----

bool holds(int block) { return block < 0 || cb_test(block); }

// The search from the record after the current one: FOUND takes the result.
void locate_scan(int a) {
    WorkArea* w = area_in_use(a);
    const DriverTable& t = *w->table;
    bool found = false;
    while (!t.is_eof(area_in_use(a))) {
        if (t.skip_next(a) || t.skip_hidden(a, +1)) break;
        w = area_in_use(a);
        if (w->locate_next >= 0) {
            if (w->locate_next == 0) break;
            --w->locate_next;
        }
        if (!holds(w->locate_while)) break;
        if (holds(w->locate_for)) {
            found = true;
            break;
        }
    }
    t.set_found(a, found);
}

// The area of LOCATE and CONTINUE: -1 when it holds no table.
int search_area(const std::uint8_t* alias_op) {
    init_work_areas();
    const int a = alias_to_area_or_none(alias_op);
    return area_at(a) ? a : -1;
}

}  // namespace

void rtn_CMD_LIST(const VWord* args) { list_command(args); }
void rtn_CMD_DISPLAY(const VWord* args) { list_command(args); }

// LOCATE: scope, count, alias, WHILE, FOR.
void rtn_CMD_LOCATE(const VWord* args) {
    const int a = search_area(arg_op(args[2]));
    if (a < 0) return;
    WorkArea* w = area_in_use(a);
    free_unit(w->locate_while);
    free_unit(w->locate_for);
    w->locate_while = w->locate_for = -1;
    w->locate_active = 0;
    const int while_block = register_unit(args[3]);
    const int for_block = register_unit(args[4]);
    w->locate_while = while_block;
    w->locate_for = for_block;
    w->locate_active = 1;
    w->locate_next = -1;
    CurrentAreaKept kept;
    areas.current_area = a;
    const DriverTable& t = *w->table;
    const char scope = scope_code(arg_op(args[0]));
    if (scope == 'A') t.go_top(a);
    else if (scope == 'N') w->locate_next = static_cast<std::int32_t>(number_operand(arg_op(args[1])));
    else if (scope == 'E') t.go_record(static_cast<std::int32_t>(number_operand(arg_op(args[1]))), a);
    if (t.is_eof(area_in_use(a))) {
        t.set_found(a, false);
        return;
    }
    if (!holds(while_block)) {
        t.set_found(a, false);
        return;
    }
    if (holds(for_block)) {
        t.set_found(a, true);
        return;
    }
    if (scope == 'E') {
        t.set_found(a, false);
        return;
    }
    locate_scan(a);
}

// CONTINUE [IN alias]: the kept search goes on from the next record.
void rtn_CMD_CONTINUE(const VWord* args) {
    const int a = search_area(arg_op(args[0]));
    WorkArea* w = area_at(a);
    if (!w || !w->locate_active) rt_error(ERR_CONTINUE_NO_LOCATE);
    CurrentAreaKept kept;
    areas.current_area = a;
    w->table->set_found(a, false);
    if (!w->table->is_eof(w)) locate_scan(a);
}

// ---- LABEL FORM and REPORT FORM ----

namespace {

// The form command that runs: its scope, count, WHILE and FOR, and the companion procedure
// that prints one record.
struct FormWalk {
    KeptScope scope;
    const char* record_procedure = nullptr;
};

FormWalk form_walk;

void form_record(void*) { companion_call(form_walk.record_procedure, nullptr); }

// Keeps the command's scope for KLR_FORM_REG (an outer command's comes back when it ends)
// and calls the companion procedure with the operands chosen by `order` (positions from 1)
// and the compatibility logical last.
void form_command(const char* procedure, const char* record_procedure, const VWord* args, const unsigned* order,
                  unsigned n, bool compatible, unsigned while_at, unsigned for_at) {
    init_work_areas();
    CommandUnits units;
    struct Kept {
        FormWalk saved = form_walk;
        ~Kept() { form_walk = saved; }
    } kept;
    form_walk.scope.while_block = units.add(args[while_at - 1]);
    form_walk.scope.for_block = units.add(args[for_at - 1]);
    form_walk.scope.scope = arg_op(args[1]);
    form_walk.scope.count = arg_op(args[2]);
    form_walk.scope.active = true;
    form_walk.record_procedure = record_procedure;
    static const std::uint8_t kTrue[2] = {OK_LOGICAL, 1};
    static const std::uint8_t kFalse[2] = {OK_LOGICAL, 0};
    VWord list[16] = {};
    list[0] = static_cast<VWord>(n + 1);
    for (unsigned i = 0; i < n; ++i) list[1 + i] = args[order[i] - 1];
    list[1 + n] = reinterpret_cast<VWord>(compatible ? kTrue : kFalse);
    companion_call(procedure, list);
}

constexpr unsigned kLabelOrder[] = {1, 4, 5, 6, 7};
constexpr unsigned kReportOrder[] = {1, 4, 7, 8, 5, 6, 9, 10, 11};

}  // namespace

void rtn_CMD_LABEL(const VWord* args) { form_command("KLR_LABEL", "KLR_LABEL_PROC", args, kLabelOrder, 5, false, 8, 9); }
void rtn_CMD_LABEL_(const VWord* args) { form_command("KLR_LABEL", "KLR_LABEL_PROC", args, kLabelOrder, 5, true, 8, 9); }
void rtn_CMD_REPORT(const VWord* args) { form_command("KLR_REPORT", "KLR_REPORT_PROC", args, kReportOrder, 9, false, 12, 13); }
void rtn_CMD_REPORT_(const VWord* args) { form_command("KLR_REPORT", "KLR_REPORT_PROC", args, kReportOrder, 9, true, 12, 13); }

// KLR_FORM_REG(): the records of the running LABEL FORM's or REPORT FORM's scope, WHILE and
// FOR over the current area, each made current in turn for the command's companion
// procedure KLR_LABEL_PROC or KLR_REPORT_PROC; nothing outside such a command. Returns .F..
void rtn_KLR_FORM_REG(const VWord*) {
    init_work_areas();
    walk_kept(form_walk.scope, form_record, nullptr);
    pshfalse_kxrpn();
}

}  // namespace vok
