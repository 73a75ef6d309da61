// The function dictionary's built-in table and its lookups (see funcdict.h).
#include "frontend/funcdict.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/hash_table.h"

namespace vok {

// Rows in their defined order: {source name or null, routine name, signature, flags}.
const FuncDictEntry kBuiltinFuncs[] = {
    {"ABS", "_ABS", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ACOPY", "LII[nnn", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "ACHOICE", "NNNNNI[#cnnicccllcc", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ADDRESS", "*C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ADECLARE", "L**", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ADEL", "LIN[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ADIM", "NI", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ADIR", "N[ciiiii", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "AFIELDS", "N[iiii#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "AFILL", "LI*[nn", FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "AINIT", "LC*;", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "AINS", "LIN[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ALEN", "NI", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"ALIAS", "_ALIAS", "C[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "ALLTRIM", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "AMPM", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "AREDIM", "LIN", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ARRAYCONT", "*CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ARRAYLEN", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ARRAYSTORE", "L*CN", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ASC", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ASC2EBC", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ASCAN", "NI*[nnl", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ASCIICOR", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ASORT", "LI[nnc", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"AT", "_AT", "NCC[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ATTRIB", "CC[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "AUTOREC", "LL[cl", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "AUTORUN", "LL[cn", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "AUTOCLOSE", "L", FF_AVAILABLE | FF_COMMON},
    {nullptr, "AXCHG", "LINN", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"BELL", "_BELL", "L", FF_AVAILABLE | FF_COMMON},
    {nullptr, "BIN2I", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "BIN2F", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "BIN2L", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "BIN2W", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "BOF", "L[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "BUTMOUSE", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "CALL", "*;", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "CALLVEDLL", "*NC;", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "CAPSLOCK", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "CD", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "CDOW", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "CHR", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "CMONTH", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_COMPAT | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "COL", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "CTOD", "DC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "CTOT", "TC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "CURDIR", "C[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"DATE", "_DATE", "D[d", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DATETIME", "T", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DAY", "ND", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DAYS", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DBEDIT", "L[nnnniccccccccccclllln", FF_PCODE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {"DBF", "_DBF", "C[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DBFILTER", "C[#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DBRELATION", "C[n#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DBRSELECT", "N[n#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DBTYPE", "C[c", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DECODCOR", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"DELETED", "_DELETED", "L[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"DESCEND", "_DESCEND", "**", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DIFFERENCE", "NCC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DISKSPACE", "N[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "DOSERROR", "N[n", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "DMY", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DOW", "ND", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DTOC", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DTOS", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "DTOT", "TD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "EBC2ASC", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "EDITING", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "ELAPTIME", "CCC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "EMPTY", "L*", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "EOF", "L[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "ERRORLEVEL", "N[n", FF_IMMEDIATE | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "EVAL", "**;", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "EVALCOMP", "CCII", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "EVALEXEC", "*CI", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "EVALUATE", "*CII", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"EXP", "KEXP", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"_EXP", "KEXP", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "EXPANDHTML", "LC", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB},
    {nullptr, "EXPLODE", "LNNNN[ccln", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "F2BIN", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FCLOSE", "_FCLOSE", "LN", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"FCOMMIT", "_FCOMMIT", "LN", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "FCOUNT", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"FCREATE", "_FCREATE", "NC[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FERROR", "_FERROR", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"FIELD", "_FIELD", "CN[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "FIELDCONT", "*C[#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "FIELDNAME", "CN[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FILE", "_FILE", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "FLOCK", "L[n#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"FOPEN", "_FOPEN", "NC[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "FOUND", "L[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "FPATH", "CC[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FREAD", "_FREAD", "NN@IN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FREADSTR", "_FREADSTR", "CNN[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "FREEVEDLL", "NN", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"FSEEK", "_FSEEK", "NNN[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"FWRITE", "_FWRITE", "NNC[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "GETE", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"GETENV", "_GETENV", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "GETMOUSE", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "GOTOGET", "N[n", FF_PCODE | FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "HARDCR", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "HEADER", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "HOUR", "NT", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "I2BIN", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "IDLEB", "L[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "IDLEM", "L[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "IDLEP", "L[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "INDEXALIAS", "C[n#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "INDEXFOR", "C[n#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "INDEXKEY", "C[n#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "INDEXORD", "N[#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "INITCAP", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "INKEY", "N[n", FF_PCODE | FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV},
    {"INT", "_INT", "NN", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISALPHA", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISALT", "L", FF_WARN_DISCARD | FF_AVAILABLE},
    {nullptr, "ISCOLOR", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISCOLOUR", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISCTRL", "L", FF_WARN_DISCARD | FF_AVAILABLE},
    {nullptr, "ISFUNC", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISINS", "L", FF_WARN_DISCARD | FF_AVAILABLE},
    {nullptr, "ISLOWER", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISLSHIFT", "L", FF_WARN_DISCARD | FF_AVAILABLE},
    {nullptr, "ISMOUSE", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "ISNULL", "L*", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "ISPRINTER", "L[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "ISRSHIFT", "L", FF_WARN_DISCARD | FF_AVAILABLE},
    {nullptr, "ISUPPER", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"KTIME", "KTIME", "C[c", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "KXONXOFF", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_COMMON | FF_ARGDESC},
    {nullptr, "KXCALLAPI", "*;", FF_PCODE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "L2BIN", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "LASTKEY", "N[n", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV},
    {nullptr, "LASTREC", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"LEFT", "_LEFT", "CCN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "LEN", "NX", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "LENNUM", "NN", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"LIKE", "_LIKE", "LCC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "LOADVEDLL", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"LOCK", "RLOCK", "L[n#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"_LOCK", "RLOCK", "L[n#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"LOG", "KLOG", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"_LOG", "KLOG", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"LOG10", "KLOG10", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"_LOG10", "KLOG10", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "LOWER", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "LTRIM", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "LUPDATE", "D[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"VOK", "_VOK", "***", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "VOKCOL", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "VOKROW", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "MCOL", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "MCOPY", "LII", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MD", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MDEL", "LIN[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MDIR", "N[ci", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MDY", "CD", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MEMOEDIT", "C[xxxxxxxxxxxxxxxix", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "MEMOLINE", "CC[nnnll", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MEMOREAD", "CC", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"MEMORY", "_MEMORY", "N[n", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_COMPAT | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "MEMOTRAN", "CC[cc", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MEMOWRIT", "LCC", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MFIELDS", "N[i#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MID", "CCN[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"MIN", "_MIN", "***", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MINIT", "IN*;", FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MINUTE", "NT", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MINS", "LIN[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MLCOUNT", "NC[nnll", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MLPOS", "NC[nnnll", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MOD", "NNN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "MOD10", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MOD11", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MONTH", "ND", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "MROW", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "MSORT", "LI[nnc", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "NETERR", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "NETNAME", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "NETWORK", "L", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "NEXTKEY", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "NUMLOCK", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "OS", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "PAD", "CCN[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "PCOL", "N[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "PCOUNT", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "POSCUR", "LNN", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "POSMOUSE", "LNN", FF_IMMEDIATE | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "PRINSTATUS", "L[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {"PRIVATE", "_PRIVATE", "L*", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "PROCLINE", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "PROCNAME", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "PROGNAME", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "PROW", "N[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"PUBLIC", "_PUBLIC", "L*", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"RAND", "_RAND", "N[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "RAT", "NCC[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"RAW", "_RAW", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "RD", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "READEXIT", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "READINSERT", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "READVAR", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV},
    {nullptr, "RECCOUNT", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "RECNO", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "RECSIZE", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "REDRAW", "L", FF_COMMON},
    {"RELEASE", "_RELEASE", "L*", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"REPLACE", "_REPLACE", "L**", FF_PCODE | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "REPLICATE", "CCN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "RESTKEY", "L[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "RESTSCREEN", "LNNNNC[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT},
    {"RETURN", "_RETU", "*[*", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"RIGHT", "_RIGHT", "CCN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "RLOCK", "L[n#", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "ROUND", "NNN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "ROW", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "RTRIM", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "SAVEKEY", "L[n", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "SAVESCREEN", "CNNNN[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_COMPAT},
    {nullptr, "SCRLOCK", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_ARGDESC},
    {nullptr, "SCROLL", "LNNNN[nc", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "SEC", "NT", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "SECONDS", "N", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "SECS", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"SEEK", "_SEEK", "LC[#", FF_PCODE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"SELECT", "_SELECT_", "*[*", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"SET", "_SET", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "SETCANCEL", "L[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "SETCOLOR", "C[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "SETPRC", "LNN[l", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "SIGN", "NN", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "SOUNDEX", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "SPACE", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {"SQRT", "KSQRT", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {"_SQRT", "KSQRT", "NN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "STOD", "DC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"STORE", "_STORE", "L*C", FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "STR", "CN[nnc", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "STREXPAND", "CC;", FF_IMMEDIATE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "STRTRAN", "CCC[cnn", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "STRZERO", "CN[nn", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "STUFF", "CCNNC", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "SUBSTR", "CCN[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "TERMLOG", "C", FF_WARN_DISCARD | FF_COMMON},
    {"TERMNAME", "KTERMNAME", "C", FF_WARN_DISCARD | FF_COMMON},
    {nullptr, "TERMWRITE", "LC", FF_COMMON},
    {"TIME", "_TIME", "C[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "TONE", "LNN", FF_AVAILABLE | FF_COMMON},
    {nullptr, "TRANSFORM", "C*[c", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "TRANSLATEHTML", "CC[l", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB},
    {nullptr, "TSTRING", "CN", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "TRIM", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {"TYPE", "_TYPE", "CX", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_COMPAT | FF_WEB | FF_MOST},
    {nullptr, "TTOC", "CT", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "UNIQUEVIOL", "N[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "UNNULL", "LX", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "UPDATED", "L[l", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "UPPER", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ABBREV | FF_WEB | FF_MOST},
    {nullptr, "USED", "L[#", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "VAL", "NC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "VARREAD", "C", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON},
    {nullptr, "VIDEOMODE", "N[n", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "VTYPE", "CC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, "W2BIN", "CN", FF_IMMEDIATE | FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "WIPEBLOCK", "LI", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "WIPEVAR", "LC", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_WEB | FF_MOST},
    {nullptr, "XLASTKEY", "N[n", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_ARGDESC},
    {nullptr, "YEAR", "ND", FF_WARN_DISCARD | FF_AVAILABLE | FF_COMMON | FF_WEB | FF_MOST},
    {nullptr, nullptr, nullptr, 0},
};
// The last row holds null names and serves as the end mark, so it is left out of the count. The
// count matches the room in abbrev_rows and bounds the filling of that array. init_func_dict does
// not walk the rows with it but looks for the end mark itself, so it also takes a table of another
// length.
const int kBuiltinFuncCount = static_cast<int>(std::size(kBuiltinFuncs)) - 1;

namespace {

// The hash service's callbacks carry no context, so the tables being indexed live here.
// Built-in items: 2 * row (the source name) and 2 * row + 1 (the routine name); user items:
// the entry index. The probe item of each table is one past its last item.
struct FuncDictLocal {
    // Borrowed from the caller of init_func_dict, neither copied nor freed here. The array and its
    // strings must outlive the lookups, because the hash callbacks read names from it and
    // lookup_func hands out its pointers. Null means no dictionary is set up, and find then gives
    // up at once.
    const FuncDictEntry* builtin = nullptr;
    // Borrowed in the same way. It may be null, which counts as a user table without entries.
    const WordEntry* user = nullptr;
    // Rows before the end mark. It also fixes the probe item at 2 * builtin_rows, so it must have
    // its final value before the first insert and stay unchanged while the table is open. With 3
    // rows the items are 0 to 5 and the probe is 6.
    int builtin_rows = 0;
    // Entries before the first null name, and at the same time the number of the user table's
    // probe item.
    int user_rows = 0;
    // Handle from the hash service; a negative value means not open, which the lookups test before
    // they search.
    int builtin_table = -1;
    int user_table = -1;
    // The text being searched for, shared by both tables. A search passes an item number, not a
    // string, so the name has to be put here before htab_find is called. Just the pointer is kept,
    // so the string must stay alive until that call returns.
    const char* probe = "";
    // Row numbers of the rows flagged FF_ABBREV, in ascending order, so that find tries those rows
    // alone and the earliest one in the table wins. Entries from abbrev_count on have no meaning.
    int abbrev_rows[std::size(kBuiltinFuncs) - 1];
    int abbrev_count = 0;
};
// The single instance, so one dictionary exists at a time and a second init_func_dict replaces the
// first. Lookups are not read-only, since they write g.probe; two of them must not overlap.
FuncDictLocal g;

// Turns an item number back into its text for the hash and compare callbacks. Item 3, for example,
// is row 3 / 2 = 1 with the low bit set, so it yields the routine name of row 1; item 2 yields the
// source name of the same row.
const char* builtin_name(std::int32_t item) {
    // Tested before the array is read, because the probe item has no row of its own: its half
    // would index the end mark, not the name being searched for.
    if (item == 2 * g.builtin_rows) return g.probe;
    const FuncDictEntry& e = g.builtin[item / 2];
    const char* n = (item & 1) ? e.routine : e.source;
    // A source name may be null, and strlen and strcmp must not get a null pointer. init_func_dict
    // inserts no item for a null name, so this covers an item number that was not inserted.
    return n ? n : "";
}
// The counterpart for the user table, where an entry has one name and the item number is simply
// the index.
const char* user_name(std::int32_t item) {
    if (item == g.user_rows) return g.probe;
    // Not null for an inserted item, because the counting in init_func_dict stops at the first
    // entry without a name.
    return g.user[item].name;
}

// The key is the name's bytes with the length, without the closing zero. The probe item passes
// through the same function as the stored items, so equal texts give equal keys. Nothing folds
// case here, so a name must be passed in the same case as the table spells it.
HashKey builtin_key(std::int32_t item) {
    const char* n = builtin_name(item);
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
// Tells equal from different and gives no order: 0 when the texts are the same, 1 otherwise. Two
// different items with the same text count as equal, which is how the probe matches a stored item
// and how a repeated name is recognised.
int builtin_compare(std::int32_t a, std::int32_t b) { return std::strcmp(builtin_name(a), builtin_name(b)) != 0; }
// Separate from builtin_key because the same item number means different things in the two tables:
// item 3 is a routine name in the one and the fourth entry in the other.
HashKey user_key(std::int32_t item) {
    const char* n = user_name(item);
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
// Same convention as builtin_compare, 0 for equal and 1 for different.
int user_compare(std::int32_t a, std::int32_t b) { return std::strcmp(user_name(a), user_name(b)) != 0; }

// Outcome of a search. At most one of the two indexes is set, and both stay -1 when the name is
// unknown, so callers test for >= 0; index 0 is a valid hit.
struct Found {
    int row = -1;        // built-in row
    int user = -1;       // user-table entry
};

// Searches in a fixed order: exact built-in name, abbreviation of a built-in name, then user
// entry. The order decides conflicts, so a user entry whose name equals or abbreviates a built-in
// one in the sense of the first two steps is not reached through this function.
Found find(const char* name) {
    Found f;
    // A null or empty name is unknown by definition and is turned away before it becomes a probe.
    // The test of g.builtin also covers the user table, so user entries are found only when
    // init_func_dict was given a built-in table too.
    if (!name || !*name || !g.builtin) return f;
    g.probe = name;
    if (g.builtin_table >= 0) {
        // The probe item stands for the text in g.probe. The result is the number of the stored
        // item with the same text, or a negative value when there is none.
        std::int32_t item = htab_find(g.builtin_table, 2 * g.builtin_rows);
        if (item >= 0) {
            // Drops the low bit, since here it does not matter which of the two names matched.
            // "ABS" is item 0 and "_ABS" item 1, and both give row 0.
            f.row = item / 2;
            return f;
        }
    }
    // A shortened word has another hash key than the full one, so the table cannot find it and the
    // flagged rows are tried one by one. This comes after the exact search so that a name spelled
    // in full gets its own row and not an earlier row that would accept it as an abbreviation.
    for (int i = 0; i < g.abbrev_count; ++i) {
        const FuncDictEntry& e = g.builtin[g.abbrev_rows[i]];
        // Either name of the row may be shortened. The source name is null in many rows and is
        // tested first; the routine name is passed on as it is, so a row flagged FF_ABBREV must
        // have one.
        if ((e.source && word_abbreviates(name, e.source)) || word_abbreviates(name, e.routine)) {
            f.row = g.abbrev_rows[i];
            return f;
        }
    }
    // Reached when both built-in steps have failed. User names must match exactly, as no
    // abbreviation is tried for them.
    if (g.user_table >= 0) {
        g.probe = name;
        std::int32_t item = htab_find(g.user_table, g.user_rows);
        // No halving here: the item number is already the entry index.
        if (item >= 0) f.user = item;
    }
    return f;
}

}  // namespace

// Closes the hash tables and returns the state to "no dictionary". The two arrays belong to the
// caller and are merely forgotten. Calling it twice, or before any init_func_dict, does nothing
// more, because the handles are then -1 and are not closed again.
void free_func_dict() {
    if (g.builtin_table >= 0) htab_close(g.builtin_table);
    if (g.user_table >= 0) htab_close(g.user_table);
    // The handles must not keep their old values, or a later call would close the same tables a
    // second time and lookup_func_variant would search a closed one.
    g.builtin_table = g.user_table = -1;
    g.builtin = nullptr;
    g.user = nullptr;
    // With abbrev_count at 0 the rows collected for the old table are dropped, so the next
    // init_func_dict starts filling the array from its beginning.
    g.builtin_rows = g.user_rows = g.abbrev_count = 0;
}

// Builds both hash tables over the caller's arrays. The result is true on failure, when a table
// could not be opened, and false on success. After a failure no names have been inserted, and a
// table that did open stays open until free_func_dict or the next call closes it.
bool init_func_dict(const FuncDictEntry* builtin, const WordEntry* user) {
    // Lets the function be called again with other tables without leaking the handles of the
    // earlier ones.
    free_func_dict();
    // Set before the first insert, because the callbacks take no table argument and read the names
    // through these pointers.
    g.builtin = builtin;
    g.user = user;
    int names = 0;
    // The row count itself is the loop index, and the walk ends at the first row in which both
    // names are null; one name is enough to keep it going. Names are counted apart from rows, as a
    // row adds one or two: {"ABS", "_ABS"} followed by {null, "ACOPY"} makes 2 rows and 3 names.
    for (g.builtin_rows = 0; builtin && (builtin[g.builtin_rows].routine || builtin[g.builtin_rows].source); ++g.builtin_rows)
        names += (builtin[g.builtin_rows].source ? 1 : 0) + (builtin[g.builtin_rows].routine ? 1 : 0);
    // Stops at the first null name. This count must be final before user names are inserted, since
    // user_name takes the item equal to user_rows for the probe and would return the wrong text.
    for (g.user_rows = 0; user && user[g.user_rows].name; ++g.user_rows) {}

    // Asks for a quarter more than the number of names, plus one so that the size is not zero for
    // an empty table. For 100 names that is 100 + 25 + 1 = 126, for 3 names 3 + 0 + 1 = 4.
    g.builtin_table = htab_open(static_cast<std::uint32_t>(names + names / 4 + 1), builtin_compare, builtin_key);
    if (g.builtin_table < 0) return true;
    // Opened even when there are no user entries; the size is then 1 and each search in it comes
    // back without a hit.
    g.user_table = htab_open(static_cast<std::uint32_t>(g.user_rows + g.user_rows / 4 + 1), user_compare, user_key);
    if (g.user_table < 0) return true;
    // Inserted in table order, source name before routine name: the first stays.
    for (int r = 0; r < g.builtin_rows; ++r) {
        // A null name gets no item. Otherwise all such rows would share the empty text that
        // builtin_name returns for them.
        if (builtin[r].source) htab_insert(g.builtin_table, 2 * r);
        // Several rows may share a routine name, and the order then decides what an exact search
        // returns. "RLOCK" is the routine of the "LOCK" row, which comes before the row of RLOCK
        // itself, so looking up "RLOCK" gives the "LOCK" row. Moving rows can therefore change the
        // row, signature and flags a name resolves to.
        if (builtin[r].routine) htab_insert(g.builtin_table, 2 * r + 1);
        // The array is sized for kBuiltinFuncs, while the caller may pass a longer table, hence
        // the bound. A flagged row beyond it would still be found by its full names, just not by a
        // shortened one.
        if ((builtin[r].flags & FF_ABBREV) && g.abbrev_count < kBuiltinFuncCount) g.abbrev_rows[g.abbrev_count++] = r;
    }
    // User names go into a table of their own, so a name that also exists among the built-in ones
    // causes no clash here; find settles which of them is used.
    for (int u = 0; u < g.user_rows; ++u) htab_insert(g.user_table, u);
    return false;
}

// Resolves a name as written in the source to the routine to call. The result is false when the
// name is found and true when it is unknown. Each output may be null if the caller does not want
// it, and on true none of them is written, so the caller's earlier values remain.
bool lookup_func(const char* name, const char** routine, const char** signature, std::uint32_t* flags) {
    Found f = find(name);
    if (f.row >= 0) {
        const FuncDictEntry& e = g.builtin[f.row];
        // The routine name can differ from the name asked for: "LEFT" gives "_LEFT", "LOCK" gives
        // "RLOCK", and an abbreviation gives the routine of the row it matched. The pointer refers
        // to the table's own string, so the caller must not free it.
        if (routine) *routine = e.routine;
        if (signature) *signature = e.signature;
        if (flags) *flags = e.flags;
        return false;
    }
    if (f.user >= 0) {
        std::uint8_t b = g.user[f.user].flags;
        // A user entry has no separate routine name, so its own name is returned.
        if (routine) *routine = g.user[f.user].name;
        // User entries carry no signature. The output is set to null, not left alone, so that the
        // caller can tell this case from a built-in function and does not keep a signature from an
        // earlier lookup.
        if (signature) *signature = nullptr;
        // Translates the entry's own bits into the dictionary's flags: 1 becomes FF_PCODE, 2
        // becomes FF_COMPAT, 3 gives both, and higher bits are ignored. The remaining flags,
        // FF_AVAILABLE among them, are not set for a user entry, so a caller that tests them must
        // treat user entries separately.
        if (flags) *flags = ((b & 1) ? FF_PCODE : 0u) | ((b & 2) ? FF_COMPAT : 0u);
        return false;
    }
    return true;
}

// Gives the index in the built-in table passed to init_func_dict. The value -1 covers both an
// unknown name and one found only among the user entries; lookup_func tells these two apart. An
// abbreviation yields the row it stands for.
int lookup_func_row(const char* name) { return find(name).row; }

// Checks whether a name is a built-in routine name with "_" added, as in "ACOPY_", and returns the
// details of the row behind it. As in lookup_func, false means found, and on true the outputs are
// left untouched. It searches the table directly and not through find, so abbreviations and user
// entries do not count.
bool lookup_func_variant(const char* name, const char** signature, std::uint32_t* flags) {
    const std::size_t n = name ? std::strlen(name) : 0;
    // At least two characters are needed, so that something is left once the underscore is taken
    // off; "_" alone is refused. A null name has length 0 and fails the same test before its
    // characters are read.
    if (n < 2 || name[n - 1] != '_' || g.builtin_table < 0) return true;
    // A copy is needed because the callbacks measure and compare zero-terminated strings, and the
    // caller's name cannot be cut short in place.
    const std::string stem(name, n - 1);
    g.probe = stem.c_str();
    // The item number is kept whole here, because its low bit is needed to tell the names of the
    // row apart. For "ACOPY_" the stem matches item 3, which is odd and belongs to row 1, flagged
    // FF_COMPAT, so it is accepted. For "TYPE_" the stem is a source name with an even item and is
    // refused, while "_TYPE_" passes.
    const std::int32_t item = htab_find(g.builtin_table, 2 * g.builtin_rows);
    // The probe points into stem, which is destroyed on return; resetting it keeps g from holding
    // a pointer to freed memory. It has to come after the search, which still reads the text.
    g.probe = "";
    // Only a routine name has the variant, and only on a row flagged for one.
    if (item < 0 || !(item & 1) || !(g.builtin[item / 2].flags & FF_COMPAT)) return true;
    // The variant takes its signature from the row of the plain name, so a change to that
    // signature applies to both.
    if (signature) *signature = g.builtin[item / 2].signature;
    // FF_COMPAT says that the plain name has a variant, which is not true of the variant itself,
    // so this bit is removed. The other bits are passed on as they stand in the row.
    if (flags) *flags = g.builtin[item / 2].flags & ~static_cast<std::uint32_t>(FF_COMPAT);
    return false;
}

}  // namespace vok
