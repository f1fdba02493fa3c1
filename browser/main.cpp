// The process entry: hands the command line to the program entry.
#include "browser/browser.h"

int main(int argc, char** argv) {
    browser::ProgramEntry(argc, argv);
}
