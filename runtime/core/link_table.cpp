// The routine name table, its hash index, callable references and late-bound names.
#include "runtime/core/link_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/hash_table.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/startup.h"

namespace vok {

extern const Routine kRoutineStubs[];  // routine_stubs.cpp
extern const int kRoutineStubCount;

namespace {

// The second CMD_PRPT entry: a routine of its own that no name reaches (a lookup finds the
// first entry).
void prompt_second_entry(const VWord*) { rt_error_text(2, "CMD_PRPT not available"); }

}  // namespace

// The table order is fixed: an entry's index is the callable index that the loader writes
// into code, and entry 487 is the debugger's marker.
const LinkEntry link_table[kLinkEntries + 1] = {
    {"CMD_EXEC", rtn_CMD_EXEC},  // 0
    {"KLR_CLRKEYB", rtn_KLR_CLRKEYB},
    {"CMD_KEYB", rtn_CMD_KEYB},
    {"CMD_STTPHD", rtn_CMD_STTPHD},
    {"LASTKEY", rtn_LASTKEY},
    {"XLASTKEY", rtn_XLASTKEY},
    {"NEXTKEY", rtn_NEXTKEY},
    {"KXEXESWP", rtn_KXEXESWP},
    {"KXPSDVECALL", rtn_KXPSDVECALL},
    {"KXREAVECALL", rtn_KXREAVECALL},
    {"GETSWAP_OVKLDR", rtn_GETSWAP_OVKLDR},  // 10
    {"KXEXEPSD", rtn_KXEXEPSD},
    {"KXINITCONST", rtn_KXINITCONST},
    {"STLINFOD_KXLINFO", rtn_STLINFOD_KXLINFO},
    {"STLINFON_KXLINFO", rtn_STLINFON_KXLINFO},
    {"GTLINFO_KXLINFO", rtn_GTLINFO_KXLINFO},
    {"CMD_DOX", rtn_CMD_DOX},
    {"CMD_DOX", rtn_CMD_DOX},
    {"CALL", rtn_CALL},
    {"ADDRESS", rtn_ADDRESS},
    {"CMD_LOCAL", rtn_CMD_LOCAL},  // 20
    {"CMD_STATIC", rtn_CMD_STATIC},
    {"CMD_PARAM", rtn_CMD_PARAM},
    {"CMD_PRIVATE", rtn_CMD_PRIVATE},
    {"CMD_PUBLIC", rtn_CMD_PUBLIC},
    {"OPEN_FASE", rtn_OPEN_FASE},
    {"CLOSE_FASE", rtn_CLOSE_FASE},
    {"PCOUNT", rtn_PCOUNT},
    {"KLR_RETURN", rtn_KLR_RETURN},
    {"_RETU", rtn_uRETU},
    {"WIPEVAR", rtn_WIPEVAR},  // 30
    {"PRM_CODEB", rtn_PRM_CODEB},
    {"ALLOC_ARR", rtn_ALLOC_ARR},
    {"CREAT_TMPARR", rtn_CREAT_TMPARR},
    {"APPEND_TMPARR", rtn_APPEND_TMPARR},
    {"TORPN_TMPARR", rtn_TORPN_TMPARR},
    {"LDI_KXRPN", rtn_LDI_KXRPN},
    {"LDF_KXRPN", rtn_LDF_KXRPN},
    {"LDL_KXRPN", rtn_LDL_KXRPN},
    {"LDC_KXRPN", rtn_LDC_KXRPN},
    {"LDCX_KXRPN", rtn_LDCX_KXRPN},  // 40
    {"LDD_KXRPN", rtn_LDD_KXRPN},
    {"LDV_KXRPN", rtn_LDV_KXRPN},
    {"LDP_KXRPN", rtn_LDP_KXRPN},
    {"LDN_KXRPN", rtn_LDN_KXRPN},
    {"LDNL_KXRPN", rtn_LDNL_KXRPN},
    {"LDCB_KXRPN", rtn_LDCB_KXRPN},
    {"TOSTK_KXRPN", rtn_TOSTK_KXRPN},
    {"TOSTKA_KXRPN", rtn_TOSTKA_KXRPN},
    {"TOSTKX_KXRPN", rtn_TOSTKX_KXRPN},
    {"POP_KXRPN", rtn_POP_KXRPN},  // 50
    {"POPSTK_KXRPN", rtn_POPSTK_KXRPN},
    {"ASSGNL_KXRPN", rtn_ASSGNL_KXRPN},
    {"ASSGNR_KXRPN", rtn_ASSGNR_KXRPN},
    {"STNDX_KXRPN", rtn_STNDX_KXRPN},
    {"EXPNDMC_KXRPN", rtn_EXPNDMC_KXRPN},
    {"ADD_KXRPN", rtn_ADD_KXRPN},
    {"SUB_KXRPN", rtn_SUB_KXRPN},
    {"MUL_KXRPN", rtn_MUL_KXRPN},
    {"DIV_KXRPN", rtn_DIV_KXRPN},
    {"EXP_KXRPN", rtn_EXP_KXRPN},  // 60
    {"REM_KXRPN", rtn_REM_KXRPN},
    {"NEG_KXRPN", rtn_NEG_KXRPN},
    {"UNV_KXRPN", rtn_UNV_KXRPN},
    {"PRINCL_KXRPN", rtn_PRINCL_KXRPN},
    {"PRINCR_KXRPN", rtn_PRINCR_KXRPN},
    {"PRDECL_KXRPN", rtn_PRDECL_KXRPN},
    {"PRDECR_KXRPN", rtn_PRDECR_KXRPN},
    {"PSINCL_KXRPN", rtn_PSINCL_KXRPN},
    {"PSINCR_KXRPN", rtn_PSINCR_KXRPN},
    {"PSDECL_KXRPN", rtn_PSDECL_KXRPN},  // 70
    {"PSDECR_KXRPN", rtn_PSDECR_KXRPN},
    {"CPADD_KXRPN", rtn_CPADD_KXRPN},
    {"CPSUB_KXRPN", rtn_CPSUB_KXRPN},
    {"CPMUL_KXRPN", rtn_CPMUL_KXRPN},
    {"CPDIV_KXRPN", rtn_CPDIV_KXRPN},
    {"CPEXP_KXRPN", rtn_CPEXP_KXRPN},
    {"CPREM_KXRPN", rtn_CPREM_KXRPN},
    {"CPUNV_KXRPN", rtn_CPUNV_KXRPN},
    {"CMP_KXRPN", rtn_CMP_KXRPN},
    {"CMPT_KXRPN", rtn_CMPT_KXRPN},  // 80
    {"CMPTX_KXRPN", rtn_CMPTX_KXRPN},
    {"CMPDOL_KXRPN", rtn_CMPDOL_KXRPN},
    {"CMPID_KXRPN", rtn_CMPID_KXRPN},
    {"CMPZR_KXRPN", rtn_CMPZR_KXRPN},
    {"STNAM_KXMAC", rtn_STNAM_KXMAC},
    {"EXEC_KXMAC", rtn_EXEC_KXMAC},
    {"KXSTCODEB", rtn_KXSTCODEB},
    {"CMD_COPYSTRU", rtn_CMD_COPYSTRU},
    {"CMD_CREATE", rtn_CMD_CREATE},
    {"KLR_GETAREAX", rtn_KLR_GETAREAX},  // 90
    {"KLR_GETAREAX", rtn_KLR_GETAREAX},
    {"KLR_STFIELD", rtn_KLR_STFIELD},
    {"CMD_GOTO", rtn_CMD_GOTO},
    {"CMD_SELECT", rtn_CMD_SELECT},
    {"CMD_SKIP", rtn_CMD_SKIP},
    {"CMD_USE", rtn_CMD_USE},
    {"KLR_PSHTMPSEL", rtn_KLR_PSHTMPSEL},
    {"KLR_POPTMPSEL", rtn_KLR_POPTMPSEL},
    {"_SELECT_", rtn_uSELECT_},
    {"CMD_COPYSTRUX", rtn_CMD_COPYSTRUX},  // 100
    {"CMD_CREATEF", rtn_CMD_CREATEF},
    {"CMD_CREATEX", rtn_CMD_CREATEX},
    {"CMD_STDBTYPE", rtn_CMD_STDBTYPE},
    {"DBTYPE", rtn_DBTYPE},
    {"CMD_APPNDFRM", rtn_CMD_APPNDFRM},
    {"CMD_COPYTO", rtn_CMD_COPYTO},
    {"CMD_LABEL", rtn_CMD_LABEL},
    {"CMD_LABEL_", rtn_CMD_LABEL_},
    {"CMD_DISPLAY", rtn_CMD_DISPLAY},
    {"CMD_LIST", rtn_CMD_LIST},  // 110
    {"CMD_LOCATE", rtn_CMD_LOCATE},
    {"CMD_CONTINUE", rtn_CMD_CONTINUE},
    {"CMD_REPORT", rtn_CMD_REPORT},
    {"CMD_REPORT_", rtn_CMD_REPORT_},
    {"DBFILTER", rtn_DBFILTER},
    {"DBRELATION", rtn_DBRELATION},
    {"DBRSELECT", rtn_DBRSELECT},
    {"INDEXFOR", rtn_INDEXFOR},
    {"INDEXKEY", rtn_INDEXKEY},
    {"_DELETED", rtn_uDELETED},  // 120
    {"EOF", rtn_EOF},
    {"FIELDCONT", rtn_FIELDCONT},
    {"FCOUNT", rtn_FCOUNT},
    {"_FIELD", rtn_uFIELD},
    {"FIELDNAME", rtn_FIELDNAME},
    {"FOUND", rtn_FOUND},
    {"HEADER", rtn_HEADER},
    {"INDEXORD", rtn_INDEXORD},
    {"LASTREC", rtn_LASTREC},
    {"RECCOUNT", rtn_RECCOUNT},  // 130
    {"LUPDATE", rtn_LUPDATE},
    {"RECNO", rtn_RECNO},
    {"_REPLACE", rtn_uREPLACE},
    {"RECSIZE", rtn_RECSIZE},
    {"UNIQUEVIOL", rtn_UNIQUEVIOL},
    {"USED", rtn_USED},
    {"CMD_APPBLNK", rtn_CMD_APPBLNK},
    {"CMD_CLOSE", rtn_CMD_CLOSE},
    {"CMD_ZAP", rtn_CMD_ZAP},
    {"CMD_COMMIT", rtn_CMD_COMMIT},  // 140
    {"CMD_REPL_X", rtn_CMD_REPL_X},
    {"CMD_REPL_S", rtn_CMD_REPL_S},
    {"CMD_SEEK", rtn_CMD_SEEK},
    {"CMD_STFLTR", rtn_CMD_STFLTR},
    {"CMD_STREL", rtn_CMD_STREL},
    {"CMD_UNLOCK", rtn_CMD_UNLOCK},
    {"FLOCK", rtn_FLOCK},
    {"RLOCK", rtn_RLOCK},
    {"_SEEK", rtn_uSEEK},
    {"KLR_REPLACE", rtn_KLR_REPLACE},  // 150
    {"KLR_LOCK", rtn_KLR_LOCK},
    {"KLR_SYNCKNX", rtn_KLR_SYNCKNX},
    {"LOCK", rtn_RLOCK},
    {"CMD_INDEXON", rtn_CMD_INDEXON},
    {"CMD_INDUSE", rtn_CMD_INDUSE},
    {"CMD_STIND", rtn_CMD_STIND},
    {"CMD_STORD", rtn_CMD_STORD},
    {"CMD_PACK", rtn_CMD_PACK},
    {"CMD_PACK_", rtn_CMD_PACK_},
    {"CMD_REINDEX", rtn_CMD_REINDEX},  // 160
    {"CMD_AVERAGE", rtn_CMD_AVERAGE},
    {"CMD_SUM", rtn_CMD_SUM},
    {"CMD_COPYF", rtn_CMD_COPYF},
    {"CMD_COUNT", rtn_CMD_COUNT},
    {"CMD_DELETE", rtn_CMD_DELETE},
    {"CMD_JOIN", rtn_CMD_JOIN},
    {"CMD_RECALL", rtn_CMD_RECALL},
    {"CMD_SORT", rtn_CMD_SORT},
    {"CMD_TOTAL", rtn_CMD_TOTAL},
    {"CMD_UPDATE", rtn_CMD_UPDATE},  // 170
    {"KLR_SORT_REG", rtn_KLR_SORT_REG},
    {"ARRAYCONT", rtn_ARRAYCONT},
    {"ACOPY", rtn_ACOPY},
    {"ACOPY_", rtn_ACOPY_},
    {"MCOPY", rtn_MCOPY},
    {"ADEL", rtn_ADEL},
    {"MDEL", rtn_MDEL},
    {"ADIR", rtn_ADIR},
    {"ADIR_", rtn_ADIR_},
    {"MDIR", rtn_MDIR},  // 180
    {"MFIELDS", rtn_MFIELDS},
    {"AFIELDS", rtn_AFIELDS},
    {"AFIELDS_", rtn_AFIELDS_},
    {"AFILL", rtn_AFILL},
    {"AINS", rtn_AINS},
    {"MINS", rtn_MINS},
    {"AREDIM", rtn_AREDIM},
    {"ARRAYLEN", rtn_ARRAYLEN},
    {"ALEN", rtn_ALEN},
    {"ADIM", rtn_ADIM},  // 190
    {"ASCAN", rtn_ASCAN},
    {"ASORT", rtn_ASORT},
    {"MSORT", rtn_MSORT},
    {"AXCHG", rtn_AXCHG},
    {"ARRAYSTORE", rtn_ARRAYSTORE},
    {"ADECLARE", rtn_ADECLARE},
    {"AINIT", rtn_AINIT},
    {"MINIT", rtn_MINIT},
    {"_PRIVATE", rtn_uPRIVATE},
    {"_PUBLIC", rtn_uPUBLIC},  // 200
    {"_RELEASE", rtn_uRELEASE},
    {"CMD_CLEMEM", rtn_CMD_CLEMEM},
    {"CMD_RELEASE", rtn_CMD_RELEASE},
    {"_STORE", rtn_uSTORE},
    {"CMD_STVOI", rtn_CMD_STVOI},
    {"CMD_RESTORE", rtn_CMD_RESTORE},
    {"CMD_RESTORE_", rtn_CMD_RESTORE_},
    {"CMD_SAVE", rtn_CMD_SAVE},
    {"ASC", rtn_ASC},
    {"KLR_EXPNDSTRMC", rtn_KLR_EXPNDSTRMC},  // 210
    {"EXPNDSTRMC_KXRPN", rtn_KLR_EXPNDSTRMC},
    {"_TYPE", rtn_uTYPE},
    {"VTYPE", rtn_VTYPE},
    {"_TYPE_", rtn_uTYPE_},
    {"ALLTRIM", rtn_ALLTRIM},
    {"CHR", rtn_CHR},
    {"_DESCEND", rtn_uDESCEND},
    {"DIFFERENCE", rtn_DIFFERENCE},
    {"EMPTY", rtn_EMPTY},
    {"_AT", rtn_uAT},  // 220
    {"INITCAP", rtn_INITCAP},
    {"ISALPHA", rtn_ISALPHA},
    {"ISLOWER", rtn_ISLOWER},
    {"ISNULL", rtn_ISNULL},
    {"UNNULL", rtn_UNNULL},
    {"ISUPPER", rtn_ISUPPER},
    {"_LEFT", rtn_uLEFT},
    {"LEN", rtn_LEN},
    {"LENNUM", rtn_LENNUM},
    {"_LIKE", rtn_uLIKE},  // 230
    {"LOWER", rtn_LOWER},
    {"LTRIM", rtn_LTRIM},
    {"MEMOREAD", rtn_MEMOREAD},
    {"MEMOTRAN", rtn_MEMOTRAN},
    {"MEMOWRIT", rtn_MEMOWRIT},
    {"PAD", rtn_PAD},
    {"RAT", rtn_RAT},
    {"_RAW", rtn_uRAW},
    {"REPLICATE", rtn_REPLICATE},
    {"_RIGHT", rtn_uRIGHT},  // 240
    {"RTRIM", rtn_RTRIM},
    {"TRIM", rtn_TRIM},
    {"SOUNDEX", rtn_SOUNDEX},
    {"SPACE", rtn_SPACE},
    {"STRTRAN", rtn_STRTRAN},
    {"STUFF", rtn_STUFF},
    {"MID", rtn_MID},
    {"SUBSTR", rtn_SUBSTR},
    {"UPPER", rtn_UPPER},
    {"STREXPAND", rtn_STREXPAND},  // 250
    {"ASC2EBC", rtn_ASC2EBC},
    {"_ABS", rtn_uABS},
    {"BIN2F", rtn_BIN2F},
    {"BIN2I", rtn_BIN2I},
    {"BIN2L", rtn_BIN2L},
    {"BIN2W", rtn_BIN2W},
    {"EBC2ASC", rtn_EBC2ASC},
    {"KEXP", rtn_KEXP},
    {"F2BIN", rtn_F2BIN},
    {"I2BIN", rtn_I2BIN},  // 260
    {"_INT", rtn_uINT},
    {"L2BIN", rtn_L2BIN},
    {"KLOG10", rtn_KLOG10},
    {"KLOG", rtn_KLOG},
    {"MOD10", rtn_MOD10},
    {"MOD11", rtn_MOD11},
    {"MOD", rtn_MOD},
    {"_RAND", rtn_uRAND},
    {"ROUND", rtn_ROUND},
    {"SIGN", rtn_SIGN},  // 270
    {"KSQRT", rtn_KSQRT},
    {"STR", rtn_STR},
    {"STRZERO", rtn_STRZERO},
    {"VAL", rtn_VAL},
    {"W2BIN", rtn_W2BIN},
    {"_MIN", rtn_uMIN},
    {"_VOK", rtn_uVOK},
    {"AMPM", rtn_AMPM},
    {"CDOW", rtn_CDOW},
    {"CDOW_", rtn_CDOW_},  // 280
    {"CMONTH", rtn_CMONTH},
    {"CMONTH_", rtn_CMONTH_},
    {"CTOD", rtn_CTOD},
    {"_DATE", rtn_uDATE},
    {"DAY", rtn_DAY},
    {"DAYS", rtn_DAYS},
    {"DMY", rtn_DMY},
    {"DOW", rtn_DOW},
    {"DTOC", rtn_DTOC},
    {"DTOS", rtn_DTOS},  // 290
    {"ELAPTIME", rtn_ELAPTIME},
    {"MDY", rtn_MDY},
    {"MONTH", rtn_MONTH},
    {"SECONDS", rtn_SECONDS},
    {"SECS", rtn_SECS},
    {"STOD", rtn_STOD},
    {"_TIME", rtn_uTIME},
    {"KTIME", rtn_uTIME},
    {"TSTRING", rtn_TSTRING},
    {"YEAR", rtn_YEAR},  // 300
    {"DTOT", rtn_DTOT},
    {"CTOT", rtn_CTOT},
    {"TTOC", rtn_TTOC},
    {"DATETIME", rtn_DATETIME},
    {"HOUR", rtn_HOUR},
    {"MINUTE", rtn_MINUTE},
    {"SEC", rtn_SEC},
    {"_ALIAS", rtn_uALIAS},
    {"_DBF", rtn_uDBF},
    {"INDEXALIAS", rtn_INDEXALIAS},  // 310
    {"_BELL", rtn_uBELL},
    {"BOF", rtn_BOF},
    {"CMD_BOX", rtn_CMD_BOX},
    {"_SET", rtn_uSET},
    {"CMD_SET", rtn_CMD_SET},
    {"CMD_SETPRE", rtn_CMD_SETPRE},
    {"CMD_STALT", rtn_CMD_STALT},
    {"CMD_STBEL", rtn_CMD_STBEL},
    {"CMD_STCOR", rtn_CMD_STCOR},
    {"CMD_STCRS", rtn_CMD_STCRS},  // 320
    {"CMD_STCUR", rtn_CMD_STCUR},
    {"CMD_STDAT", rtn_CMD_STDAT},
    {"CMD_STDAT_", rtn_CMD_STDAT_},
    {"CMD_STDEC", rtn_CMD_STDEC},
    {"CMD_STEPOCH", rtn_CMD_STEPOCH},
    {"CMD_STDEF", rtn_CMD_STDEF},
    {"CMD_STDEL", rtn_CMD_STDEL},
    {"CMD_STDEV", rtn_CMD_STDEV},
    {"CMD_STDLM", rtn_CMD_STDLM},
    {"CMD_STHOR", rtn_CMD_STHOR},  // 330
    {"CMD_STMES", rtn_CMD_STMES},
    {"CMD_STMRG", rtn_CMD_STMRG},
    {"CMD_STMRK", rtn_CMD_STMRK},
    {"CMD_STPAT", rtn_CMD_STPAT},
    {"SETPRC", rtn_SETPRC},
    {"CMD_STPRN", rtn_CMD_STPRN},
    {"CMD_STPTO", rtn_CMD_STPTO},
    {"CMD_STSCO", rtn_CMD_STSCO},
    {"CMD_STSEP", rtn_CMD_STSEP},
    {"CMD_STTPC", rtn_CMD_STTPC},  // 340
    {"ATTRIB", rtn_ATTRIB},
    {"CD", rtn_CD},
    {"CMD_COPYFILE", rtn_CMD_COPYFILE},
    {"CMD_TYPE", rtn_CMD_TYPE},
    {"CURDIR", rtn_CURDIR},
    {"CMD_DELEFILE", rtn_CMD_DELEFILE},
    {"DOSERROR", rtn_DOSERROR},
    {"_FERROR", rtn_uFERROR},
    {"CMD_DIR", rtn_CMD_DIR},
    {"DISKSPACE", rtn_DISKSPACE},  // 350
    {"CMD_ERASE", rtn_CMD_ERASE},
    {"_FCLOSE", rtn_uFCLOSE},
    {"_FCOMMIT", rtn_uFCOMMIT},
    {"_FCREATE", rtn_uFCREATE},
    {"_FILE", rtn_uFILE},
    {"_FOPEN", rtn_uFOPEN},
    {"FPATH", rtn_FPATH},
    {"_FREADSTR", rtn_uFREADSTR},
    {"_FREAD", rtn_uFREAD},
    {"_FSEEK", rtn_uFSEEK},  // 360
    {"_FWRITE", rtn_uFWRITE},
    {"MD", rtn_MD},
    {"RD", rtn_RD},
    {"CMD_RENAME", rtn_CMD_RENAME},
    {"CMD_QUIT", rtn_CMD_QUIT},
    {"ERRORLEVEL", rtn_ERRORLEVEL},
    {"EVAL", rtn_EVAL},
    {"EVALCOMP", rtn_EVALCOMP},
    {"EVALEXEC", rtn_EVALEXEC},
    {"EVALUATE", rtn_EVALUATE},  // 370
    {"GETE", rtn_GETE},
    {"_GETENV", rtn_uGETENV},
    {"ISCOLOR", rtn_ISCOLOR},
    {"ISCOLOUR", rtn_ISCOLOUR},
    {"ISFUNC", rtn_ISFUNC},
    {"ISMOUSE", rtn_ISMOUSE},
    {"ISPRINTER", rtn_ISPRINTER},
    {"PRINSTATUS", rtn_PRINSTATUS},
    {"_MEMORY", rtn_uMEMORY},
    {"_MEMORY_", rtn_uMEMORY_},  // 380
    {"NETERR", rtn_NETERR},
    {"NETNAME", rtn_NETNAME},
    {"NETWORK", rtn_NETWORK},
    {"OS", rtn_OS},
    {"PROGNAME", rtn_PROGNAME},
    {"PROCLINE", rtn_PROCLINE},
    {"PROCNAME", rtn_PROCNAME},
    {"CMD_RUN", rtn_CMD_RUN},
    {"CMD_STORE", rtn_CMD_STORE},
    {"KXONXOFF", rtn_KXONXOFF},  // 390
    {"REDRAW", rtn_REDRAW},
    {"TERMLOG", rtn_TERMLOG},
    {"KTERMNAME", rtn_KTERMNAME},
    {"TERMWRITE", rtn_TERMWRITE},
    {"VIDEOMODE", rtn_VIDEOMODE},
    {"WIPEBLOCK", rtn_WIPEBLOCK},
    {"CMD_STVOKLIB", rtn_CMD_STVOKLIB},
    {"KXCALLAPI", rtn_KXCALLAPI},
    {"KXCALLAPI_", rtn_KXCALLAPI_},
    {"LOADVEDLL", rtn_LOADVEDLL},  // 400
    {"FREEVEDLL", rtn_FREEVEDLL},
    {"CMD_EJEC", rtn_CMD_EJEC},
    {"CMD_LPRI", rtn_CMD_LPRI},
    {"CMDO_LPRI", rtn_CMDO_LPRI},
    {"KLR_PRN_FLUSHALL", rtn_KLR_PRN_FLUSHALL},
    {"PCOL", rtn_PCOL},
    {"CMD_PPRI", rtn_CMD_PPRI},
    {"CMDO_PPRI", rtn_CMDO_PPRI},
    {"CMD_PRIN", rtn_CMD_PRIN},
    {"CMDO_PRIN", rtn_CMDO_PRIN},  // 410
    {"PROW", rtn_PROW},
    {"CMD_TRAN", rtn_CMD_TRAN},
    {"CMD_SAY", rtn_CMD_SAY},
    {"CMDO_SAY", rtn_CMDO_SAY},
    {"CMD_SAYBMP", rtn_CMD_SAYBMP},
    {"CMD_SAYICO", rtn_CMD_SAYICO},
    {"CMD_STPIC", rtn_CMD_STPIC},
    {"TRANSFORM", rtn_TRANSFORM},
    {"ASCIICOR", rtn_ASCIICOR},
    {"DECODCOR", rtn_DECODCOR},  // 420
    {"CMD_CLEAR", rtn_CMD_CLEAR},
    {"CMD_CLELIN", rtn_CMD_CLELIN},
    {"CMD_CLETO", rtn_CMD_CLETO},
    {"COL", rtn_COL},
    {"EXPLODE", rtn_EXPLODE},
    {"CMD_FILL", rtn_CMD_FILL},
    {"SETCOLOR", rtn_SETCOLOR},
    {"VOKCOL", rtn_VOKCOL},
    {"VOKROW", rtn_VOKROW},
    {"POSCUR", rtn_POSCUR},  // 430
    {"CMD_RESTS", rtn_CMD_RESTS},
    {"CMD_RESTS_", rtn_CMD_RESTS_},
    {"ROW", rtn_ROW},
    {"RESTSCREEN", rtn_RESTSCREEN},
    {"RESTSCREEN_", rtn_RESTSCREEN_},
    {"CMD_SAVES", rtn_CMD_SAVES},
    {"CMD_SAVES_", rtn_CMD_SAVES_},
    {"SCROLL", rtn_SCROLL},
    {"SAVESCREEN", rtn_SAVESCREEN},
    {"SAVESCREEN_", rtn_SAVESCREEN_},  // 440
    {"SETCANCEL", rtn_SETCANCEL},
    {"INKEY", rtn_INKEY},
    {"CAPSLOCK", rtn_CAPSLOCK},
    {"NUMLOCK", rtn_NUMLOCK},
    {"SCRLOCK", rtn_SCRLOCK},
    {"ISALT", rtn_ISALT},
    {"ISCTRL", rtn_ISCTRL},
    {"ISINS", rtn_ISINS},
    {"ISLSHIFT", rtn_ISLSHIFT},
    {"ISRSHIFT", rtn_ISRSHIFT},  // 450
    {"GETMOUSE", rtn_GETMOUSE},
    {"BUTMOUSE", rtn_BUTMOUSE},
    {"POSMOUSE", rtn_POSMOUSE},
    {"MROW", rtn_MROW},
    {"MCOL", rtn_MCOL},
    {"RESTKEY", rtn_RESTKEY},
    {"SAVEKEY", rtn_SAVEKEY},
    {"CMD_STFUN", rtn_CMD_STFUN},
    {"CMD_STKEY", rtn_CMD_STKEY},
    {"TONE", rtn_TONE},  // 460
    {"CMD_WAIT", rtn_CMD_WAIT},
    {"CMD_WAIT_", rtn_CMD_WAIT_},
    {"READINSERT", rtn_READINSERT},
    {"READVAR", rtn_READVAR},
    {"VARREAD", rtn_VARREAD},
    {"READEXIT", rtn_READEXIT},
    {"CMD_SAYGET", rtn_CMD_SAYGET},
    {"CMD_GET", rtn_CMD_GET},
    {"CMDO_GET", rtn_CMDO_GET},
    {"CMD_GETV", rtn_CMD_GETV},  // 470
    {"CMD_READ", rtn_CMD_READ},
    {"CMD_CLEGET", rtn_CMD_CLEGET},
    {"EDITING", rtn_EDITING},
    {"GOTOGET", rtn_GOTOGET},
    {"UPDATED", rtn_UPDATED},
    {"CMD_GETPUSH", rtn_CMD_GETPUSH},
    {"CMD_GETRADIO", rtn_CMD_GETRADIO},
    {"CMD_GETCHECK", rtn_CMD_GETCHECK},
    {"CMD_GETLIST", rtn_CMD_GETLIST},
    {"CMD_GETCOMB", rtn_CMD_GETCOMB},  // 480
    {"CMD_GETEDIT", rtn_CMD_GETEDIT},
    {"CMD_ACCE", rtn_CMD_ACCE},
    {"CMD_ACCE_", rtn_CMD_ACCE_},
    {"CMD_INPUT", rtn_CMD_INPUT},
    {"CMD_EDITM", rtn_CMD_EDITM},
    {"MEMOEDIT", rtn_MEMOEDIT},
    {"KLR_KDEBUG", reinterpret_cast<Routine>(static_cast<std::uintptr_t>(1))},  // 487
    {"IDLEM", rtn_IDLEM},
    {"MEMOLINE", rtn_MEMOLINE},
    {"MLCOUNT", rtn_MLCOUNT},  // 490
    {"MLPOS", rtn_MLPOS},
    {"HARDCR", rtn_HARDCR},
    {"CMD_PRPT", rtn_CMD_PRPT},
    {"CMD_PRPT", prompt_second_entry},
    {"CMD_MENU", rtn_CMD_MENU},
    {"CMD_DEFMENU", rtn_CMD_DEFMENU},
    {"CMD_DEFPOPUP", rtn_CMD_DEFPOPUP},
    {"CMD_STWMENU", rtn_CMD_STWMENU},
    {"CMD_ENABMENU", rtn_CMD_ENABMENU},
    {"CMD_RELMENU", rtn_CMD_RELMENU},  // 500
    {"ACHOICE", rtn_ACHOICE},
    {"CMD_POPUP", rtn_CMD_POPUP},
    {"IDLEP", rtn_IDLEP},
    {"AUTOREC", rtn_AUTOREC},
    {"AUTORUN", rtn_AUTORUN},
    {"AUTOCLOSE", rtn_AUTOCLOSE},
    {"CMD_BROWSE", rtn_CMD_BROWSE},
    {"DBEDIT", rtn_DBEDIT},
    {"IDLEB", rtn_IDLEB},
    {"KDB_CHKBKPT", rtn_KDB_CHKBKPT},  // 510
    {"KDB_MNGRBKPT", rtn_KDB_MNGRBKPT},
    {"KDB_INIT_KDEBUG", rtn_KDB_INIT_KDEBUG},
    {"KDB_FREE_KDEBUG", rtn_KDB_FREE_KDEBUG},
    {"", nullptr},
};

namespace {

constexpr std::int32_t kTableItems = kLinkEntries + 1;   // with the ending entry
constexpr std::int32_t kProbeItem = kTableItems;         // one past the end

int g_index = -1;             // the link index's hash table
const char* g_probe = "";     // the name being looked up

HashKey link_key(std::int32_t item) {
    const char* n = item == kProbeItem ? g_probe : link_table[item].name;
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int link_compare(std::int32_t stored, std::int32_t probe) {
    const char* a = stored == kProbeItem ? g_probe : link_table[stored].name;
    const char* b = probe == kProbeItem ? g_probe : link_table[probe].name;
    return std::strcmp(a, b) == 0 ? 0 : 1;
}

// The routine a call through callable index i may safely make for the marker entry.
void marker_called(const VWord*) { rt_error_text(2, "KLR_KDEBUG"); }

// Routines registered for 'D' references beyond the table (internal routines without a
// name: the loader's stubs, the debugger's hot key). Few, and fixed once registered.
constexpr int kMaxExtraCallables = 64;
Routine g_extra[kMaxExtraCallables];
int g_extra_count = 0;

ProcRef g_ref;  // the one static record the reference calls fill

std::vector<std::string> g_late;

}  // namespace

void link_open() {
    link_close();
    std::int32_t count = 0;
    while (link_table[count].name[0]) ++count;
    ++count;  // the ending entry is indexed too
    int t = htab_open(static_cast<std::uint32_t>(count + count / 4), link_compare, link_key);
    if (t < 0) rt_error(97);
    // In table order: a name that is already present keeps its earlier entry.
    for (std::int32_t i = 0; i < count; ++i) htab_insert(t, i);
    g_index = t;
}

void link_close() {
    if (g_index >= 0) htab_close(g_index);
    g_index = -1;
}

int link_index_by_name(const char* name) {
    if (!name) return -1;
    std::int32_t i = -1;
    if (g_index >= 0 && htab_buckets(g_index) == 0) g_index = -1;  // gone with its arena
    if (g_index >= 0) {
        g_probe = name;
        i = htab_find(g_index, kProbeItem);
        g_probe = "";
    } else {
        // Before link_open (the compiler, early start-up): the same answer by a walk.
        for (std::int32_t k = 0; k < kTableItems; ++k)
            if (std::strcmp(link_table[k].name, name) == 0) {
                i = k;
                break;
            }
    }
    if (i < 0 || !link_table[i].routine) return -1;  // the ending entry names nothing
    return i;
}

Routine rtn_by_name(const char* name) {
    int i = link_index_by_name(name);
    return i < 0 ? nullptr : link_table[i].routine;
}

bool routine_built(Routine r) {
    if (!r || r == debug_marker() || r == prompt_second_entry) return false;
    for (int i = 0; i < kRoutineStubCount; ++i)
        if (kRoutineStubs[i] == r) return false;
    return true;
}

ProcRef* make_ref(std::uint8_t tag, std::uint32_t value) {
    g_ref.tag = tag;
    g_ref.value = value;
    return &g_ref;
}

ProcRef* ref_by_name(const char* name) {
    int i = link_index_by_name(name);
    if (i >= 0) return make_ref('D', static_cast<std::uint32_t>(i));
    if (run_mode == 'R' && link_hooks.find_proc) {
        std::int32_t p = link_hooks.find_proc(name);
        if (p >= 0) return make_ref('I', static_cast<std::uint32_t>(p));
    }
    return nullptr;
}

ProcRef* ref_by_value(const void* operand) {
    const auto* op = static_cast<const std::uint8_t*>(operand);
    if (operand_eval(op, KM_TEXT) != 0 || value_acc.length < 0 || value_acc.length > 250) rt_error(4, op);
    char name[251];
    std::memcpy(name, value_acc.data, static_cast<std::size_t>(value_acc.length));
    name[value_acc.length] = 0;
    upcase_text(name);
    ProcRef* r = ref_by_name(name);
    if (!r) rt_error(49, op);
    return r;
}

std::uint32_t callable_index(Routine r) {
    for (int i = 0; i < kLinkEntries; ++i)
        if (link_table[i].routine == r) return static_cast<std::uint32_t>(i);
    for (int i = 0; i < g_extra_count; ++i)
        if (g_extra[i] == r) return static_cast<std::uint32_t>(kLinkEntries + i);
    if (g_extra_count == kMaxExtraCallables) rt_error_text(2, "CALLABLES");
    g_extra[g_extra_count] = r;
    return static_cast<std::uint32_t>(kLinkEntries + g_extra_count++);
}

Routine callable_at(std::uint32_t index) {
    if (index == static_cast<std::uint32_t>(kDebugMarkerEntry)) return marker_called;
    if (index < static_cast<std::uint32_t>(kLinkEntries)) return link_table[index].routine;
    index -= kLinkEntries;
    if (index < static_cast<std::uint32_t>(g_extra_count)) return g_extra[index];
    return nullptr;
}

std::uint32_t late_add(const char* name) {
    if (!name) name = "";
    for (std::size_t i = 0; i < g_late.size(); ++i)
        if (g_late[i] == name) return static_cast<std::uint32_t>(i);
    if (g_late.size() == g_late.capacity()) {
        // Grows by an eighth, at least 4 and at most 1,024 entries at a time.
        std::size_t step = std::clamp<std::size_t>(g_late.size() / 8, 4, 1024);
        g_late.reserve(g_late.size() + step);
    }
    g_late.emplace_back(name);
    return static_cast<std::uint32_t>(g_late.size() - 1);
}

const char* late_name(std::uint32_t index) {
    return index < g_late.size() ? g_late[index].c_str() : nullptr;
}

std::uint32_t late_count() { return static_cast<std::uint32_t>(g_late.size()); }

// EXEC text: the console is closed while the program would replace this one, and opened
// again when it could not be started.
void rtn_CMD_EXEC(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    std::string text(reinterpret_cast<const char*>(t.data), t.length > 0 ? static_cast<std::size_t>(t.length) : 0);
    con_close();
    exec_command_text(text.c_str(), text.size());
    con_open();
}

}  // namespace vok
