// Where the code of a function goes. A run keeps working in a small part of the program;
// functions it calls once (start-up, the end) or seldom are marked VOK_SELDOM and placed
// with the cold code, off the pages the run keeps working in, so that a run maps fewer pages
// of the program.
#pragma once

#define VOK_SELDOM [[gnu::cold]]
