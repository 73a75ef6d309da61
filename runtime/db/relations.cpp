// SET RELATION, SET FILTER and the following of relations (see relations.h).
#include "runtime/db/relations.h"

#include <cstdint>
#include <string>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

inline constexpr int kUsedRelations = kMaxRelations - 1;  // relations one area may hold

// The areas whose relations are being followed right now: a chain that comes back to one
// of them stops there instead of recursing without end.
struct RelationsLocal {
    bool following[kWorkAreas];
};
RelationsLocal g;

struct Following {
    int area;
    explicit Following(int a) : area(a) { g.following[a] = true; }
    Following(const Following&) = delete;
    Following& operator=(const Following&) = delete;
    ~Following() { g.following[area] = false; }
};

// The current area and SET PRECEDENCE, put back when the evaluation ends.
struct InArea {
    int saved_area;
    std::uint8_t saved_precedence;
    InArea(int a, bool fields_first) : saved_area(areas.current_area), saved_precedence(set_state.b[SET_PRECEDENCE]) {
        areas.current_area = a;
        if (fields_first) set_state.b[SET_PRECEDENCE] = 0;
    }
    InArea(const InArea&) = delete;
    InArea& operator=(const InArea&) = delete;
    ~InArea() {
        areas.current_area = saved_area;
        set_state.b[SET_PRECEDENCE] = saved_precedence;
    }
};

// True when following the relations from area `from` reaches area `target`.
bool chain_reaches(int from, int target, int depth = 0) {
    if (from == target) return true;
    const WorkArea* w = area_at(from);
    if (!w || depth > kWorkAreas) return false;
    for (int i = 0; i < w->relation_count; ++i)
        if (chain_reaches(w->relation_children[i], target, depth + 1)) return true;
    return false;
}

// A relation key's value, read while the parent is current (a field named by the key is
// the parent's) and kept for positioning the child.
struct KeyValue {
    std::uint8_t kind;  // OK_TEXTZ, OK_DATE or OK_DOUBLE
    std::string bytes;  // text and date bytes; a number's 8 bytes
    double number;
};

KeyValue read_key(const ValueRecord* key) {
    const std::uint8_t* op = reinterpret_cast<const std::uint8_t*>(key);
    if (operand_eval(op, KM_NUMBER | KM_TEXT | KM_DATE) != 0) rt_error(ERR_ARG_TYPE, op);
    KeyValue k{};
    if (operand_state.value_acc.kind == OK_TEXTZ || operand_state.value_acc.kind == OK_DATE) {
        k.kind = operand_state.value_acc.kind;
        k.bytes.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        return k;
    }
    k.kind = OK_DOUBLE;
    k.number = operand_state.value_acc.kind == OK_DOUBLE ? operand_state.value_acc.dbl : operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.u16;
    std::uint8_t b[8];
    wrf64(b, k.number);
    k.bytes.assign(reinterpret_cast<const char*>(b), 8);
    return k;
}

// Positions the child on the key: a seek in its active order (end of file when the key is
// not there), else the record of that number, whose own relations then follow.
void sync_child_area(int child, const KeyValue& k) {
    WorkArea* c = area_in_use(child);
    const DriverTable& t = *c->table;
    if (t.get_order(c) > 0) {
        // A number is sought in the built-in driver's indexes by its key bytes.
        std::uint8_t number_key[8];
        const std::uint8_t* key = reinterpret_cast<const std::uint8_t*>(k.bytes.data());
        if (k.kind == OK_DOUBLE && &t == &builtin_driver) {
            number_key_bytes(k.number, number_key);
            key = number_key;
        }
        if (t.seek_key) t.seek_key(child, key, static_cast<int>(k.bytes.size()));
        if (!t.seek_key || !t.is_found(c)) t.go_eof(child);
        return;
    }
    // The value is shown as text: the key's own record may name a field of the parent,
    // which is no longer current here.
    if (k.kind != OK_DOUBLE) raise_text_error(ERR_INDEX_KEY_TYPE, k.bytes.c_str());
    const double n = k.number;
    t.go_record(n >= 2147483647.0 ? 2147483647 : n < 0 ? 0 : static_cast<std::int32_t>(n), child);
    if (!t.is_eof(c)) sync_relations(child);
}

void clear_relations(WorkArea* w) {
    for (int i = 0; i < kMaxRelations; ++i) {
        free_unit(w->relation_keys[i]);
        w->relation_keys[i] = -1;
        w->relation_children[i] = 255;
    }
    w->relation_count = 0;
}

bool additive_arg(const VWord* args) {
    if (argdesc_is_immediate(args[0], 2)) return args[2] != 0;
    const std::uint8_t* op = arg_op(args[2]);
    if (op[0] == OK_LOGICAL) return op[1] != 0;
    return number_operand(op) != 0;
}

}  // namespace

namespace {

// sync_relations for an area that has relations and is not being followed already. Apart
// from it, so that the check of an area without relations (at every SKIP) costs no set-up of
// the keys' evaluation.
[[gnu::noinline]] void follow_relations(int a, WorkArea* w) {
    Following guard(a);
    if (w->table->is_eof(w)) {
        children_to_eof(a);
        return;
    }
    for (int i = 0; i < w->relation_count; ++i) {
        const int child = w->relation_children[i];
        if (w->relation_keys[i] < 0 || !area_at(child)) continue;  // its table was closed
        ValueRecord* key;
        KeyValue k;
        {
            InArea in(a, true);
            key = cb_eval(w->relation_keys[i]);
            k = read_key(key);
        }
        sync_child_area(child, k);
        pop_kxrpn();
    }
}

}  // namespace

void sync_relations(int a) {
    WorkArea* w = area_at(a);
    if (!w || w->relation_count == 0 || g.following[a]) return;
    follow_relations(a, w);
}

void children_to_eof(int a) {
    WorkArea* w = area_at(a);
    if (!w || w->relation_count == 0) return;
    const bool outer = !g.following[a];
    if (outer) g.following[a] = true;
    for (int i = 0; i < w->relation_count; ++i) {
        const int child = w->relation_children[i];
        if (WorkArea* c = area_at(child); c && !g.following[child]) c->table->go_eof(child);
    }
    if (outer) g.following[a] = false;
}

bool eval_in_area(int a, int block) {
    InArea in(a, false);
    return cb_test(block);
}

// SET RELATION TO key INTO alias [, ...] [ADDITIVE] [IN alias]: ArgDesc, parent alias,
// ADDITIVE, then pairs of key unit and child alias.
void rtn_CMD_STREL(const VWord* args) {
    init_work_areas();
    const unsigned argc = lib_argc(args);
    const int parent = alias_to_area(arg_op(args[1]));
    WorkArea* w = area_in_use(parent);
    if (!additive_arg(args)) clear_relations(w);
    const unsigned pairs = argc > 2 ? (argc - 2) / 2 : 0;
    if (w->relation_count + pairs > static_cast<unsigned>(kUsedRelations)) raise_text_error(ERR_PARAM_TYPE, "Overflow");
    for (unsigned i = 0; i < pairs; ++i) {
        const std::uint8_t* child_op = arg_op(args[4 + 2 * i]);
        const int child = alias_to_area(child_op);
        // A child whose own relations lead back to the parent would make every move of
        // either follow the other without end.
        if (chain_reaches(child, parent)) rt_error(ERR_BAD_ALIAS, child_op);
        const int key = register_unit(args[3 + 2 * i]);
        if (key < 0) rt_error(ERR_BLOCK_OVERFLOW);
        w->relation_keys[w->relation_count] = key;
        w->relation_children[w->relation_count] = static_cast<std::uint8_t>(child);
        ++w->relation_count;
    }
    sync_relations(parent);
}

// SET FILTER TO [condition] [IN alias]: the condition unit (absent: no filter) and the alias.
void rtn_CMD_STFLTR(const VWord* args) {
    init_work_areas();
    WorkArea* w = area_in_use(alias_to_area(arg_op(args[1])));
    free_unit(w->filter);
    w->filter = -1;
    w->filter = register_unit(args[0]);
}

}  // namespace vok
