#pragma once

// Asks for memory to be brought into the cache ahead of its use. Written as
// an instruction of its own: the compiler may drop a loop that does nothing
// but call __builtin_prefetch, which is exactly what fetching ahead needs.
inline void prefetchLine(const void *address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(address)));
#else
    __builtin_prefetch(address);
#endif
}

// The same, for memory about to be written.
inline void prefetchLineForWrite(const void *address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(address)));
#else
    __builtin_prefetch(address, 1);
#endif
}
