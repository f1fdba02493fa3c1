// The heap: malloc and free under a limit on the bytes handed out, so that a
// failed allocation can be shown.
#include "runtime/runtime.h"

#include <cstdint>
#include <cstdlib>
#include <algorithm>

namespace runtime {

namespace {

std::size_t Limit = SIZE_MAX;
std::size_t InUse = 0;

} // namespace

void* GetMem(std::size_t size) {
    if (size > MaxAvail())
        return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr)
        InUse += size;
    return p;
}

void FreeMem(void* p, std::size_t size) {
    if (p == nullptr)
        return;
    std::free(p);
    InUse -= std::min(size, InUse);
}

std::size_t MaxAvail() {
    return Limit > InUse ? Limit - InUse : 0;
}

void SetHeapLimit(std::size_t bytes) {
    Limit = bytes;
}

} // namespace runtime
