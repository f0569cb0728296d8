// The libFuzzer entry of one target; CORVANE_FUZZ_TARGET names its entry in FuzzEntries.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzEntries.h"

namespace {
fuzz::Entry FindEntry() {
    for (const auto& target : fuzz::Targets())
        if (std::strcmp(target.name, CORVANE_FUZZ_TARGET) == 0)
            return target.entry;
    std::fprintf(stderr, "fuzz: no target named %s\n", CORVANE_FUZZ_TARGET);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Entry entry = FindEntry();
    const std::string problem = entry(data, size);
    if (!problem.empty()) {
        // A broken promise is a finding like a crash: libFuzzer keeps the input.
        std::fprintf(stderr, "fuzz %s: %s\n", CORVANE_FUZZ_TARGET, problem.c_str());
        std::abort();
    }
    return 0;
}
