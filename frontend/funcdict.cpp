// The function dictionary's built-in table and its lookups (see funcdict.h).
#include "frontend/funcdict.h"

#include <cstring>

#include "platform/hash_table.h"

namespace vok {

// Rows in their defined order: {source name or null, routine name, signature, flags}.
const FuncDictEntry kBuiltinFuncs[kBuiltinFuncCount + 1] = {
    {"ABS", "_ABS", "NN", 0xc3e},
    {nullptr, "ACOPY", "LII[nnn", 0xc7a},
    {nullptr, "ACHOICE", "NNNNNI[#cnniccc", 0xc3d},
    {nullptr, "ADDRESS", "*C", 0xc1c},
    {nullptr, "ADECLARE", "L**", 0xc18},
    {nullptr, "ADEL", "LIN[n", 0xc3a},
    {nullptr, "ADIM", "NI", 0xc1c},
    {nullptr, "ADIR", "N[ciiiii", 0xc7e},
    {nullptr, "AFIELDS", "N[iiii#", 0xc7e},
    {nullptr, "AFILL", "LI*[nn", 0xc38},
    {nullptr, "AINIT", "LC*;", 0xc3a},
    {nullptr, "AINS", "LIN[n", 0xc3a},
    {nullptr, "ALEN", "NI", 0xc1c},
    {"ALIAS", "_ALIAS", "C[n", 0xcbe},
    {nullptr, "ALLTRIM", "CC", 0xc1c},
    {nullptr, "AMPM", "CC", 0xc1c},
    {nullptr, "AREDIM", "LIN", 0xc3a},
    {nullptr, "ARRAYCONT", "*CN", 0xc3e},
    {nullptr, "ARRAYLEN", "NC", 0xc1c},
    {nullptr, "ARRAYSTORE", "L*CN", 0xc18},
    {nullptr, "ASC", "NC", 0xc1c},
    {nullptr, "ASC2EBC", "CC", 0xc1c},
    {nullptr, "ASCAN", "NI*[nnl", 0xc3e},
    {nullptr, "ASCIICOR", "NC", 0xc1c},
    {nullptr, "ASORT", "LI[nnc", 0xc3a},
    {"AT", "_AT", "NCC[n", 0xc3e},
    {nullptr, "ATTRIB", "CC[c", 0xc3e},
    {nullptr, "AUTOREC", "LL[cl", 0x03e},
    {nullptr, "AUTORUN", "LL[cn", 0x03e},
    {nullptr, "AUTOCLOSE", "L", 0x018},
    {nullptr, "AXCHG", "LINN", 0xc18},
    {"BELL", "_BELL", "L", 0x018},
    {nullptr, "BIN2I", "NC", 0xc1c},
    {nullptr, "BIN2F", "NC", 0xc1c},
    {nullptr, "BIN2L", "NC", 0xc1c},
    {nullptr, "BIN2W", "NC", 0xc1c},
    {nullptr, "BOF", "L[#", 0xc3e},
    {nullptr, "BUTMOUSE", "NN", 0x02e},
    {nullptr, "CALL", "*;", 0xc3d},
    {nullptr, "CALLVEDLL", "*NC;", 0xc3d},
    {nullptr, "CAPSLOCK", "L[l", 0x02e},
    {nullptr, "CD", "LC", 0xc1c},
    {nullptr, "CDOW", "CD", 0xc5c},
    {nullptr, "CHR", "CN", 0xc3e},
    {nullptr, "CMONTH", "CD", 0xcdc},
    {nullptr, "COL", "N", 0xc1c},
    {nullptr, "CTOD", "DC", 0xc1c},
    {nullptr, "CTOT", "TC", 0xc1c},
    {nullptr, "CURDIR", "C[c", 0xc3e},
    {"DATE", "_DATE", "D[d", 0xc3e},
    {nullptr, "DATETIME", "T", 0xc1e},
    {nullptr, "DAY", "ND", 0xc1c},
    {nullptr, "DAYS", "NN", 0xc3e},
    {nullptr, "DBEDIT", "L[nnnniccccccccccclllln", 0x039},
    {"DBF", "_DBF", "C[n", 0xc3e},
    {nullptr, "DBFILTER", "C[#", 0xc3c},
    {nullptr, "DBRELATION", "C[n#", 0xc3e},
    {nullptr, "DBRSELECT", "N[n#", 0xc3e},
    {nullptr, "DBTYPE", "C[c", 0xc3c},
    {nullptr, "DECODCOR", "CN", 0xc3e},
    {"DELETED", "_DELETED", "L[#", 0xcbe},
    {"DESCEND", "_DESCEND", "**", 0xc1c},
    {nullptr, "DIFFERENCE", "NCC", 0xc1c},
    {nullptr, "DISKSPACE", "N[n", 0xc3e},
    {nullptr, "DOSERROR", "N[n", 0x01c},
    {nullptr, "DMY", "CD", 0xc1c},
    {nullptr, "DOW", "ND", 0xc1c},
    {nullptr, "DTOC", "CD", 0xc1c},
    {nullptr, "DTOS", "CD", 0xc1c},
    {nullptr, "DTOT", "TD", 0xc1c},
    {nullptr, "EBC2ASC", "CC", 0xc1c},
    {nullptr, "EDITING", "L", 0x01c},
    {nullptr, "ELAPTIME", "CCC", 0xc1c},
    {nullptr, "EMPTY", "L*", 0xc9c},
    {nullptr, "EOF", "L[#", 0xc3e},
    {nullptr, "ERRORLEVEL", "N[n", 0x02a},
    {nullptr, "EVAL", "**;", 0xc3d},
    {nullptr, "EVALCOMP", "CCII", 0xc3c},
    {nullptr, "EVALEXEC", "*CI", 0xc3d},
    {nullptr, "EVALUATE", "*CII", 0xc3d},
    {"EXP", "KEXP", "NN", 0xc3e},
    {"_EXP", "KEXP", "NN", 0xc3e},
    {nullptr, "EXPANDHTML", "LC", 0x43e},
    {nullptr, "EXPLODE", "LNNNN[ccln", 0x03a},
    {nullptr, "F2BIN", "CN", 0xc3e},
    {"FCLOSE", "_FCLOSE", "LN", 0xc18},
    {"FCOMMIT", "_FCOMMIT", "LN", 0xc18},
    {nullptr, "FCOUNT", "N[#", 0xcbe},
    {"FCREATE", "_FCREATE", "NC[n", 0xc3e},
    {"FERROR", "_FERROR", "N", 0xc1c},
    {"FIELD", "_FIELD", "CN[#", 0xc3e},
    {nullptr, "FIELDCONT", "*C[#", 0xc3c},
    {nullptr, "FIELDNAME", "CN[#", 0xc3e},
    {"FILE", "_FILE", "LC", 0xc1c},
    {nullptr, "FLOCK", "L[n#", 0xcbc},
    {"FOPEN", "_FOPEN", "NC[n", 0xc3e},
    {nullptr, "FOUND", "L[#", 0xcbe},
    {nullptr, "FPATH", "CC[l", 0xc3e},
    {"FREAD", "_FREAD", "NN@IN", 0xc3e},
    {"FREADSTR", "_FREADSTR", "CNN[c", 0xc3e},
    {nullptr, "FREEVEDLL", "NN", 0xc1c},
    {"FSEEK", "_FSEEK", "NNN[n", 0xc3a},
    {"FWRITE", "_FWRITE", "NNC[n", 0xc3e},
    {nullptr, "GETE", "CC", 0xc1c},
    {"GETENV", "_GETENV", "CC", 0xc1c},
    {nullptr, "GETMOUSE", "L", 0x01c},
    {nullptr, "GOTOGET", "N[n", 0x03b},
    {nullptr, "HARDCR", "CC", 0xc1c},
    {nullptr, "HEADER", "N[#", 0xc3e},
    {nullptr, "HOUR", "NT", 0xc1e},
    {nullptr, "I2BIN", "CN", 0xc3e},
    {nullptr, "IDLEB", "L[l", 0x03a},
    {nullptr, "IDLEM", "L[l", 0x03a},
    {nullptr, "IDLEP", "L[l", 0x03a},
    {nullptr, "INDEXALIAS", "C[n#", 0xc3e},
    {nullptr, "INDEXFOR", "C[n#", 0xc3e},
    {nullptr, "INDEXKEY", "C[n#", 0xcbe},
    {nullptr, "INDEXORD", "N[#", 0xc3c},
    {nullptr, "INITCAP", "CC", 0xc1c},
    {nullptr, "INKEY", "N[n", 0x0bb},
    {"INT", "_INT", "NN", 0xc1c},
    {nullptr, "ISALPHA", "LC", 0xc1c},
    {nullptr, "ISALT", "L", 0x00c},
    {nullptr, "ISCOLOR", "L", 0xc1c},
    {nullptr, "ISCOLOUR", "L", 0xc1c},
    {nullptr, "ISCTRL", "L", 0x00c},
    {nullptr, "ISFUNC", "LC", 0xc1c},
    {nullptr, "ISINS", "L", 0x00c},
    {nullptr, "ISLOWER", "LC", 0xc1c},
    {nullptr, "ISLSHIFT", "L", 0x00c},
    {nullptr, "ISMOUSE", "L", 0x01c},
    {nullptr, "ISNULL", "L*", 0xc1c},
    {nullptr, "ISPRINTER", "L[n", 0x03e},
    {nullptr, "ISRSHIFT", "L", 0x00c},
    {nullptr, "ISUPPER", "LC", 0xc1c},
    {"KTIME", "KTIME", "C[c", 0xc3c},
    {nullptr, "KXONXOFF", "L[l", 0x036},
    {nullptr, "KXCALLAPI", "*;", 0xc79},
    {nullptr, "L2BIN", "CN", 0xc3e},
    {nullptr, "LASTKEY", "N[n", 0x0bc},
    {nullptr, "LASTREC", "N[#", 0xcbe},
    {"LEFT", "_LEFT", "CCN", 0xc3e},
    {nullptr, "LEN", "NX", 0xc1c},
    {nullptr, "LENNUM", "NN", 0xc1c},
    {"LIKE", "_LIKE", "LCC", 0xc1c},
    {nullptr, "LOADVEDLL", "NC", 0xc1c},
    {"LOCK", "RLOCK", "L[n#", 0xc3c},
    {"_LOCK", "RLOCK", "L[n#", 0xc3c},
    {"LOG", "KLOG", "NN", 0xc3e},
    {"_LOG", "KLOG", "NN", 0xc3e},
    {"LOG10", "KLOG10", "NN", 0xc3e},
    {"_LOG10", "KLOG10", "NN", 0xc3e},
    {nullptr, "LOWER", "CC", 0xc9c},
    {nullptr, "LTRIM", "CC", 0xc9c},
    {nullptr, "LUPDATE", "D[#", 0xc3e},
    {"VOK", "_VOK", "***", 0xc1c},
    {nullptr, "VOKCOL", "N", 0x01c},
    {nullptr, "VOKROW", "N", 0x01c},
    {nullptr, "MCOL", "N", 0x01c},
    {nullptr, "MCOPY", "LII", 0xc18},
    {nullptr, "MD", "LC", 0xc1c},
    {nullptr, "MDEL", "LIN[n", 0xc3a},
    {nullptr, "MDIR", "N[ci", 0xc3e},
    {nullptr, "MDY", "CD", 0xc1c},
    {nullptr, "MEMOEDIT", "C[xxxxxxxxxxxxxxxix", 0x03d},
    {nullptr, "MEMOLINE", "CC[nnnll", 0xc3e},
    {nullptr, "MEMOREAD", "CC", 0xc18},
    {"MEMORY", "_MEMORY", "N[n", 0xcdc},
    {nullptr, "MEMOTRAN", "CC[cc", 0xc3e},
    {nullptr, "MEMOWRIT", "LCC", 0xc18},
    {nullptr, "MFIELDS", "N[i#", 0xc3e},
    {nullptr, "MID", "CCN[n", 0xc3e},
    {"MIN", "_MIN", "***", 0xc1c},
    {nullptr, "MINIT", "IN*;", 0xc38},
    {nullptr, "MINUTE", "NT", 0xc1e},
    {nullptr, "MINS", "LIN[n", 0xc3a},
    {nullptr, "MLCOUNT", "NC[nnll", 0xc3e},
    {nullptr, "MLPOS", "NC[nnnll", 0xc3e},
    {nullptr, "MOD", "NNN", 0xc3e},
    {nullptr, "MOD10", "CC", 0xc1c},
    {nullptr, "MOD11", "CC", 0xc1c},
    {nullptr, "MONTH", "ND", 0xc9c},
    {nullptr, "MROW", "N", 0xc1c},
    {nullptr, "MSORT", "LI[nnc", 0xc3a},
    {nullptr, "NETERR", "L", 0xc1c},
    {nullptr, "NETNAME", "C", 0xc9c},
    {nullptr, "NETWORK", "L", 0xc1c},
    {nullptr, "NEXTKEY", "N", 0x01c},
    {nullptr, "NUMLOCK", "L[l", 0x02e},
    {nullptr, "OS", "C", 0xc1c},
    {nullptr, "PAD", "CCN[c", 0xc3e},
    {nullptr, "PCOL", "N[n", 0xc3e},
    {nullptr, "PCOUNT", "N", 0xc9c},
    {nullptr, "POSCUR", "LNN", 0x03a},
    {nullptr, "POSMOUSE", "LNN", 0x02a},
    {nullptr, "PRINSTATUS", "L[n", 0x03e},
    {"PRIVATE", "_PRIVATE", "L*", 0xc18},
    {nullptr, "PROCLINE", "N", 0xc9c},
    {nullptr, "PROCNAME", "C", 0xc9c},
    {nullptr, "PROGNAME", "C", 0xc1c},
    {nullptr, "PROW", "N[n", 0xc3e},
    {"PUBLIC", "_PUBLIC", "L*", 0xc18},
    {"RAND", "_RAND", "N[n", 0xc3e},
    {nullptr, "RAT", "NCC[n", 0xc3e},
    {"RAW", "_RAW", "CC", 0xc1c},
    {nullptr, "RD", "LC", 0xc1c},
    {nullptr, "READEXIT", "L[l", 0x03e},
    {nullptr, "READINSERT", "L[l", 0x03e},
    {nullptr, "READVAR", "C", 0x09c},
    {nullptr, "RECCOUNT", "N[#", 0xcbe},
    {nullptr, "RECNO", "N[#", 0xcbe},
    {nullptr, "RECSIZE", "N[#", 0xc3e},
    {nullptr, "REDRAW", "L", 0x010},
    {"RELEASE", "_RELEASE", "L*", 0xc18},
    {"REPLACE", "_REPLACE", "L**", 0xc19},
    {nullptr, "REPLICATE", "CCN", 0xcbe},
    {nullptr, "RESTKEY", "L[n", 0x03a},
    {nullptr, "RESTSCREEN", "LNNNNC[l", 0x07a},
    {"RETURN", "_RETU", "*[*", 0xcba},
    {"RIGHT", "_RIGHT", "CCN", 0xc3e},
    {nullptr, "RLOCK", "L[n#", 0xcbc},
    {nullptr, "ROUND", "NNN", 0xcbe},
    {nullptr, "ROW", "N", 0x01c},
    {nullptr, "RTRIM", "CC", 0xc9c},
    {nullptr, "SAVEKEY", "L[n", 0x03a},
    {nullptr, "SAVESCREEN", "CNNNN[l", 0x07e},
    {nullptr, "SCRLOCK", "L[l", 0x02e},
    {nullptr, "SCROLL", "LNNNN[nc", 0x03a},
    {nullptr, "SEC", "NT", 0xc1e},
    {nullptr, "SECONDS", "N", 0xc9c},
    {nullptr, "SECS", "NC", 0xc1c},
    {"SEEK", "_SEEK", "LC[#", 0xc3d},
    {"SELECT", "_SELECT_", "*[*", 0xcbc},
    {"SET", "_SET", "CC", 0xc1c},
    {nullptr, "SETCANCEL", "L[l", 0x03a},
    {nullptr, "SETCOLOR", "C[c", 0xc3e},
    {nullptr, "SETPRC", "LNN[l", 0xc3a},
    {nullptr, "SIGN", "NN", 0xc1c},
    {nullptr, "SOUNDEX", "CC", 0xc1c},
    {nullptr, "SPACE", "CN", 0xcbe},
    {"SQRT", "KSQRT", "NN", 0xc3e},
    {"_SQRT", "KSQRT", "NN", 0xc3e},
    {nullptr, "STOD", "DC", 0xc1c},
    {"STORE", "_STORE", "L*C", 0xc18},
    {nullptr, "STR", "CN[nnc", 0xc3e},
    {nullptr, "STREXPAND", "CC;", 0xc3a},
    {nullptr, "STRTRAN", "CCC[cnn", 0xc3e},
    {nullptr, "STRZERO", "CN[nn", 0xc3e},
    {nullptr, "STUFF", "CCNNC", 0xc3e},
    {nullptr, "SUBSTR", "CCN[n", 0xcbe},
    {nullptr, "TERMLOG", "C", 0x014},
    {"TERMNAME", "KTERMNAME", "C", 0x014},
    {nullptr, "TERMWRITE", "LC", 0x010},
    {"TIME", "_TIME", "C[c", 0xc3e},
    {nullptr, "TONE", "LNN", 0x018},
    {nullptr, "TRANSFORM", "C*[c", 0xcbe},
    {nullptr, "TRANSLATEHTML", "CC[l", 0x43c},
    {nullptr, "TSTRING", "CN", 0xc1c},
    {nullptr, "TRIM", "CC", 0xc1c},
    {"TYPE", "_TYPE", "CX", 0xc5c},
    {nullptr, "TTOC", "CT", 0xc1c},
    {nullptr, "UNIQUEVIOL", "N[#", 0xc3e},
    {nullptr, "UNNULL", "LX", 0xc1c},
    {nullptr, "UPDATED", "L[l", 0xcbe},
    {nullptr, "UPPER", "CC", 0xc9c},
    {nullptr, "USED", "L[#", 0xc3e},
    {nullptr, "VAL", "NC", 0xc1c},
    {nullptr, "VARREAD", "C", 0x01c},
    {nullptr, "VIDEOMODE", "N[n", 0x03e},
    {nullptr, "VTYPE", "CC", 0xc1c},
    {nullptr, "W2BIN", "CN", 0xc3e},
    {nullptr, "WIPEBLOCK", "LI", 0xc3c},
    {nullptr, "WIPEVAR", "LC", 0xc3c},
    {nullptr, "XLASTKEY", "N[n", 0x03c},
    {nullptr, "YEAR", "ND", 0xc1c},
    {nullptr, nullptr, nullptr, 0},
};

namespace {

// The hash service's callbacks carry no context, so the tables being indexed live here.
// Built-in items: 2 * row (the source name) and 2 * row + 1 (the routine name); user items:
// the entry index. The probe item of each table is one past its last item.
const FuncDictEntry* g_builtin = nullptr;
const WordEntry* g_user = nullptr;
int g_builtin_rows = 0;
int g_user_rows = 0;
int g_builtin_table = -1;
int g_user_table = -1;
const char* g_probe = "";
int g_abbrev_rows[kBuiltinFuncCount];
int g_abbrev_count = 0;

const char* builtin_name(std::int32_t item) {
    if (item == 2 * g_builtin_rows) return g_probe;
    const FuncDictEntry& e = g_builtin[item / 2];
    const char* n = (item & 1) ? e.routine : e.source;
    return n ? n : "";
}
const char* user_name(std::int32_t item) {
    if (item == g_user_rows) return g_probe;
    return g_user[item].name;
}

HashKey builtin_key(std::int32_t item) {
    const char* n = builtin_name(item);
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int builtin_compare(std::int32_t a, std::int32_t b) { return std::strcmp(builtin_name(a), builtin_name(b)) != 0; }
HashKey user_key(std::int32_t item) {
    const char* n = user_name(item);
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int user_compare(std::int32_t a, std::int32_t b) { return std::strcmp(user_name(a), user_name(b)) != 0; }

struct Found {
    int row = -1;        // built-in row
    int user = -1;       // user-table entry
};

Found find(const char* name) {
    Found f;
    if (!name || !*name || !g_builtin) return f;
    g_probe = name;
    if (g_builtin_table >= 0) {
        std::int32_t item = htab_find(g_builtin_table, 2 * g_builtin_rows);
        if (item >= 0) {
            f.row = item / 2;
            return f;
        }
    }
    for (int i = 0; i < g_abbrev_count; ++i) {
        const FuncDictEntry& e = g_builtin[g_abbrev_rows[i]];
        if ((e.source && word_abbreviates(name, e.source)) || word_abbreviates(name, e.routine)) {
            f.row = g_abbrev_rows[i];
            return f;
        }
    }
    if (g_user_table >= 0) {
        g_probe = name;
        std::int32_t item = htab_find(g_user_table, g_user_rows);
        if (item >= 0) f.user = item;
    }
    return f;
}

}  // namespace

void free_func_dict() {
    if (g_builtin_table >= 0) htab_close(g_builtin_table);
    if (g_user_table >= 0) htab_close(g_user_table);
    g_builtin_table = g_user_table = -1;
    g_builtin = nullptr;
    g_user = nullptr;
    g_builtin_rows = g_user_rows = g_abbrev_count = 0;
}

bool init_func_dict(const FuncDictEntry* builtin, const WordEntry* user) {
    free_func_dict();
    g_builtin = builtin;
    g_user = user;
    int names = 0;
    for (g_builtin_rows = 0; builtin && (builtin[g_builtin_rows].routine || builtin[g_builtin_rows].source); ++g_builtin_rows)
        names += (builtin[g_builtin_rows].source ? 1 : 0) + (builtin[g_builtin_rows].routine ? 1 : 0);
    for (g_user_rows = 0; user && user[g_user_rows].name; ++g_user_rows) {}

    g_builtin_table = htab_open(static_cast<std::uint32_t>(names + names / 4 + 1), builtin_compare, builtin_key);
    if (g_builtin_table < 0) return true;
    g_user_table = htab_open(static_cast<std::uint32_t>(g_user_rows + g_user_rows / 4 + 1), user_compare, user_key);
    if (g_user_table < 0) return true;
    // Inserted in table order, source name before routine name: the first stays.
    for (int r = 0; r < g_builtin_rows; ++r) {
        if (builtin[r].source) htab_insert(g_builtin_table, 2 * r);
        if (builtin[r].routine) htab_insert(g_builtin_table, 2 * r + 1);
        if ((builtin[r].flags & FF_ABBREV) && g_abbrev_count < kBuiltinFuncCount) g_abbrev_rows[g_abbrev_count++] = r;
    }
    for (int u = 0; u < g_user_rows; ++u) htab_insert(g_user_table, u);
    return false;
}

bool lookup_func(const char* name, const char** routine, const char** signature, std::uint32_t* flags) {
    Found f = find(name);
    if (f.row >= 0) {
        const FuncDictEntry& e = g_builtin[f.row];
        if (routine) *routine = e.routine;
        if (signature) *signature = e.signature;
        if (flags) *flags = e.flags;
        return false;
    }
    if (f.user >= 0) {
        std::uint8_t b = g_user[f.user].flags;
        if (routine) *routine = g_user[f.user].name;
        if (signature) *signature = nullptr;
        if (flags) *flags = ((b & 1) ? FF_PCODE : 0u) | ((b & 2) ? FF_COMPAT : 0u);
        return false;
    }
    return true;
}

int lookup_func_row(const char* name) { return find(name).row; }

}  // namespace vok
