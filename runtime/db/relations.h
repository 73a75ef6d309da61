// Relations and filters of work areas: SET RELATION ties child areas to a parent so that
// every move of the parent positions its children on the parent's key (by a seek in the
// child's active order, else by record number); SET FILTER hides the records for which a
// condition is false.
//
// A relation chain never leads back to an area on it: SET RELATION refuses such a child
// (error 10), and following relations stops at an area already being followed.
#pragma once

namespace vok {

// Positions every child of area a on its relation key (nothing for a free area or one
// without relations); at the end of file of a the children go to their end of file too.
void sync_relations(int a);
// Every relation child of area a, and theirs, to its end of file.
void children_to_eof(int a);
// True when the code block yields .T. with area a current (the current area restored).
bool eval_in_area(int a, int block);

}  // namespace vok
