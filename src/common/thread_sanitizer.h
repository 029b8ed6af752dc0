#pragma once

// Hand-offs between threads that pass through Qt's own locks (its thread pool's queue, a QThread's end). Debian's Qt
// is not built with the thread sanitizer, so it cannot see those locks and takes what one thread hands another for a
// race. The thread handing off marks a key after its last access; the thread taking over marks it before its first,
// so the key is an address it knows without reading what was handed over (a constant of the site, or the object
// that waited for the other thread). Nothing in a build without the sanitizer.
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

inline void markHandedOff(const void *key)
{
    __tsan_release(const_cast<void *>(key));
}
inline void markTakenOver(const void *key)
{
    __tsan_acquire(const_cast<void *>(key));
}
#else
inline void markHandedOff(const void *) { }
inline void markTakenOver(const void *) { }
#endif
