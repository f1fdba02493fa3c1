// Writes the fuzzer's seed corpus into a directory, one file a seed.
#include <cstdio>
#include <string>

#include "fuzz/corpus.h"
#include "tools/dbfwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_corpus DIRECTORY\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    int index = 0;
    bool ok = true;
    for (const auto& seed : fuzzcorpus::Seeds())
        ok &=
            dbfwriter::WriteBytes(dir + "/" + fuzzcorpus::FileName(++index, seed.Name), seed.Bytes);
    std::printf("make_corpus: %d inputs in %s\n", index, dir.c_str());
    return ok ? 0 : 1;
}
