// TEMPORARY
#include "browser/browse.h"
namespace browser {
void GoToRecord(BrowseState&) {}
void FindText(BrowseState&, bool) {}
void FindAgain(BrowseState&) {}
// find.cpp also defines this and ResetFindState, so a program links only one.
void ClearFindMarks() {}
void ResetFindState() {}
} // namespace browser
