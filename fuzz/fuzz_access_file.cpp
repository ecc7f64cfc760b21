// Opening an Access file: the reader that runs in the conversion's child
// process, run here in the fuzzer's own process on any bytes, so that its
// coverage guides the fuzzer. libmdb itself is not instrumented and may fail
// on its own; scripts/fuzz.sh runs this target in fork mode and lists what
// it found.

#include "db/access_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const std::string &scratch()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/orbita-fuzz-access-XXXXXX";
        const char *made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string source = scratch() + "/input.mdb";
    const std::string target = scratch() + "/output.db";
    if (FILE *f = std::fopen(source.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    ::unlink(target.c_str());
    orbita::db::access::copyAccessToSqlite(source.c_str(), target.c_str(), nullptr, nullptr);
    ::unlink(target.c_str());
    return 0;
}
