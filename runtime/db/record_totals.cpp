// The scoped commands that compute over records: COUNT, SUM and AVERAGE. Each walks the
// aliased area with the scope walker and assigns its results to the variables it is given.
#include <vector>

#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"
#include "runtime/db/scope_walker.h"

namespace vok {

namespace {

constexpr unsigned kSumExpressionsMax = 15;

void count_record(void* context) { ++*static_cast<double*>(context); }

struct SumJob {
    std::vector<int> expressions;
    std::vector<double> sums;
    double records = 0;
};

void sum_record(void* context) {
    auto* job = static_cast<SumJob*>(context);
    ++job->records;
    for (std::size_t i = 0; i < job->expressions.size(); ++i) {
        ValueRecord* v = cb_eval(job->expressions[i]);
        const std::uint8_t* op = reinterpret_cast<const std::uint8_t*>(v);
        // A value that names a field comes as a reference, which the error would read as a
        // variable: the error carries no operand.
        if (operand_eval(op, KM_ANY_VALUE) != 0 ||
            (operand_state.value_acc.kind != OK_INT8 && operand_state.value_acc.kind != OK_INT16 && operand_state.value_acc.kind != OK_DOUBLE))
            rt_error(ERR_PARAM_TYPE);
        switch (operand_state.value_acc.kind) {
        case OK_INT8: job->sums[i] += operand_state.value_acc.u8; break;
        case OK_INT16: job->sums[i] += operand_state.value_acc.u16; break;
        default: job->sums[i] += operand_state.value_acc.dbl; break;
        }
        pop_kxrpn();
    }
}

// SUM and AVERAGE: alias, scope, count, WHILE, FOR, n variables, n expressions.
void sum_command(const VWord* args, bool average) {
    init_work_areas();
    const unsigned n = (lib_argc(args) - 5) / 2;
    if (n > kSumExpressionsMax) rt_error(average ? ERR_AVERAGE_FIELDS : ERR_SUM_FIELDS);
    CommandUnits units;
    const int while_block = units.add(args[4]);
    const int for_block = units.add(args[5]);
    SumJob job;
    for (unsigned i = 0; i < n; ++i) job.expressions.push_back(units.add(args[6 + n + i]));
    job.sums.assign(n, 0.0);
    {
        CurrentAreaKept kept;
        areas.current_area = alias_to_area(arg_op(args[1]));
        std::uint8_t count_room[9];
        walk_scope(sum_record, &job, arg_op(args[2]), count_arg(args, 3, count_room), while_block, for_block);
    }
    for (unsigned i = 0; i < n; ++i) {
        double v = job.sums[i];
        if (average) v = job.records > 0 ? v / job.records : 0;
        assign_number(arg_op(args[6 + i]), v);
    }
}

}  // namespace

// COUNT: scope, count, alias, FOR, WHILE, variable.
void rtn_CMD_COUNT(const VWord* args) {
    init_work_areas();
    CommandUnits units;
    const int for_block = units.add(args[3]);
    const int while_block = units.add(args[4]);
    double count = 0;
    {
        CurrentAreaKept kept;
        areas.current_area = alias_to_area(arg_op(args[2]));
        walk_scope(count_record, &count, arg_op(args[0]), arg_op(args[1]), while_block, for_block);
    }
    assign_number(arg_op(args[5]), count);
}

void rtn_CMD_SUM(const VWord* args) { sum_command(args, false); }
void rtn_CMD_AVERAGE(const VWord* args) { sum_command(args, true); }

}  // namespace vok
