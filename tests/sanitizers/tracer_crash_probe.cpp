// Makes LeakSanitizer's tracer crash at exit, the way it can at the end of any program here.
//
// glibc 2.25 and later allocate a dynamic TLS block (the thread-local variables of a library
// opened with dlopen) with malloc. The __tls_get_addr interceptor of the g++ 12 and clang 14
// runtimes takes a block that starts 16 bytes past a page boundary for one with a glibc 2.19-2.24
// header and reads the 16 bytes before it, the allocator's own chunk header, as the block's
// start and size. At exit LeakSanitizer scans that "block" and its tracer crashes. Whether a
// program's block lands there depends on how many allocations came before it.
//
// The probe opens the library named on its command line, allocates small blocks until the next
// one lands 16 bytes past a page boundary, then lets glibc allocate the library's block, as
// small, there. With "leak" after the library, it then drops the only pointer to the heap block
// that the library's variable holds. Exit status 0; a crash is LeakSanitizer's own.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* kept[100000]; // reachable: none of them is a leak

} // namespace

int main(int argc, char** argv)
{
    const bool leak = argc == 3 && std::strcmp(argv[2], "leak") == 0;
    if (argc != 2 && !leak) {
        std::fprintf(stderr, "usage: tracer_crash_probe LIBRARY [leak]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<int (*)()>(dlsym(library, "touch_thread_local"));
    auto forget = reinterpret_cast<void (*)()>(dlsym(library, "forget_thread_local"));
    if (touch == nullptr || forget == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }

    std::uintptr_t previous = 0;
    for (void*& block : kept) {
        block = std::malloc(sizeof(void*));
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        // Blocks of one size come at a fixed step: the next one lands at address + step.
        if (previous != 0 && (2 * address - previous) % 4096 == 16) {
            if (touch() != 1)
                return 4;
            if (leak)
                forget();
            return 0;
        }
        previous = address;
    }
    std::fprintf(stderr, "tracer_crash_probe: no block landed 16 bytes past a page boundary\n");
    return 3;
}
