/* Preloaded into 32-bit programs that qemu's user-mode emulation runs: a
 * mapping asked for with MAP_FIXED_NOREPLACE that lands elsewhere is undone
 * and refused with EEXIST, as the kernel would, instead of being kept.
 * Without it 32-bit Wine probes its address space in 64 KiB steps and takes
 * more than a minute to start.
 *
 * Freestanding (no 32-bit C library needed to build it):
 *   gcc -m32 -O2 -fPIC -shared -nostdlib -ffreestanding -fno-stack-protector
 */
typedef unsigned int size_t;
typedef long off_t;
typedef long long off64_t;

#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void*)-1)
#define RTLD_NEXT ((void*)-1)
#define EEXIST 17

void* dlsym(void* handle, const char* name);
int munmap(void* addr, size_t length);
int* __errno_location(void);
int unsetenv(const char* name);

typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef void* (*mmap64_fn)(void*, size_t, int, int, int, off64_t);

static void* refuse_misplaced(void* wanted, void* got, size_t length, int flags) {
    if ((flags & MAP_FIXED_NOREPLACE) && got != MAP_FAILED && got != wanted) {
        munmap(got, length);
        *__errno_location() = EEXIST;
        return MAP_FAILED;
    }
    return got;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    static mmap_fn next;
    if (!next) next = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
    return refuse_misplaced(addr, next(addr, length, prot, flags, fd, offset), length, flags);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
    static mmap64_fn next;
    if (!next) next = (mmap64_fn)dlsym(RTLD_NEXT, "mmap64");
    return refuse_misplaced(addr, next(addr, length, prot, flags, fd, offset), length, flags);
}

/* Children that are not emulated must not try to load this library. */
__attribute__((constructor)) static void forget_preload(void) { unsetenv("LD_PRELOAD"); }
