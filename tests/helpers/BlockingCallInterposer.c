/* Replaces the C library functions that can put a thread to sleep, and the heap functions, with
   versions that count each call made on a thread marked as real-time before doing what the
   original does (BlockingCallCounter.h describes the kinds). Written in C so that each definition
   has exactly the C library's signature, without the noexcept or throw() that C++ would add.

   The originals come from the next object in the lookup order (the C library), looked up once
   when the binary starts so that looking one up never happens on a marked thread; the heap
   functions go straight to the C library's own entry points, which needs no lookup at all.
   The first few counted calls keep their call stack, so that a failing test can say where a call
   came from. */

#define _GNU_SOURCE

#include "BlockingCallKinds.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

/* The C library's allocator, under the names it exports for allocators that wrap it. */
extern void* __libc_malloc (size_t size);
/* These entry points are called directly by the heap overrides below, so that each override
   reaches the real allocator instead of calling the overridden name, which would be itself. */
extern void* __libc_calloc (size_t count, size_t size);
extern void* __libc_realloc (void* memory, size_t size);
extern void* __libc_memalign (size_t alignment, size_t size);
extern void* __libc_valloc (size_t size);
extern void* __libc_pvalloc (size_t size);
extern void __libc_free (void* memory);

/* The per-thread nesting depth: kelvane_mark_realtime_thread adds one on 1 and takes one away on
   0, and count acts only while it is above zero. With two nested ScopedRealtimeThread objects the
   depth is 2, and after the inner one ends it is 1, so calls are still counted. */
static _Thread_local int realtimeDepth;
/* Set only while count takes a backtrace, so that whatever backtrace itself calls (heap, reads) is
   neither counted nor recorded, and count cannot re-enter itself. */
static _Thread_local int recording;

/* One total per kind, shared by all marked threads. Relaxed atomics are enough because readers
   only want the totals and rely on no ordering with other memory. */
static long counts[kelvaneNumKinds];

enum
{
    /* Only the first eight counted calls keep a stack, each capped at forty frames. */
    maxRecords = 8,
    maxFrames = 40
};

/* Slot i holds the stack, its depth and its kind for the i-th recorded call. A slot is written by
   the one thread that claimed it. */
static void* recordFrames[maxRecords][maxFrames];
static int recordDepths[maxRecords];
static int recordKinds[maxRecords];
/* The number of slots claimed since the last reset. It keeps growing past maxRecords, so readers
   clamp it. */
static int recordsTaken;

static void count (int kind)
{
    /* Unmarked threads leave at once, before touching any shared state. So do calls made from
       inside a recording backtrace. */
    if (realtimeDepth == 0 || recording != 0)
        return;

    /* The count is raised before the original is called, so a call that then blocks for good has
       already been counted. */
    __atomic_fetch_add (&counts[kind], 1, __ATOMIC_RELAXED);

    /* Try-locks and other syscalls are still counted but take no slot, so the eight stacks go to
       the kinds that blocking() or the heap count report. */
    if (kind == kelvaneTryLock || kind == kelvaneOtherSyscall)
        return;

    /* The atomic add gives each caller its own slot number. Two marked threads never share one,
       and numbers from eight up are claimed but not used. */
    const int slot = __atomic_fetch_add (&recordsTaken, 1, __ATOMIC_RELAXED);

    if (slot < maxRecords)
    {
        /* The flag covers only the backtrace and the two stores. It is cleared before returning,
           so later calls on this thread are counted again. */
        recording = 1;
        recordDepths[slot] = backtrace (recordFrames[slot], maxFrames);
        recordKinds[slot] = kind;
        recording = 0;
    }
}

/* Calls are meant to come in pairs, as ScopedRealtimeThread makes them. It changes only the
   calling thread's depth. */
void kelvane_mark_realtime_thread (int isRealtime)
{
    realtimeDepth += isRealtime ? 1 : -1;
}

long kelvane_blocking_count (int kind)
{
    /* An out-of-range kind reads as zero, not as a neighbouring array element. */
    return kind >= 0 && kind < kelvaneNumKinds ? __atomic_load_n (&counts[kind], __ATOMIC_RELAXED) : 0;
}

void kelvane_reset_blocking_counts (void)
{
    for (int k = 0; k < kelvaneNumKinds; ++k)
        __atomic_store_n (&counts[k], 0, __ATOMIC_RELAXED);

    /* Resetting the claim counter makes the next counted calls reuse slots from 0. Their old
       contents are overwritten rather than cleared. */
    __atomic_store_n (&recordsTaken, 0, __ATOMIC_RELAXED);
}

int kelvane_recorded_call_count (void)
{
    /* The counter counts every claim, so eleven counted calls that were not try-locks or other
       syscalls give eleven here, and the function reports eight. */
    const int taken = __atomic_load_n (&recordsTaken, __ATOMIC_RELAXED);
    return taken < maxRecords ? taken : maxRecords;
}

int kelvane_recorded_call (int index, int* kind, void** frames, int maxFramesWanted)
{
    /* An index without a record returns depth 0 and leaves *kind as the caller set it. */
    if (index < 0 || index >= kelvane_recorded_call_count())
        return 0;

    /* The copy is the smaller of the recorded depth and what the caller's array holds. A 40-frame
       record read into room for 10 gives 10. */
    const int depth = recordDepths[index] < maxFramesWanted ? recordDepths[index] : maxFramesWanted;

    for (int f = 0; f < depth; ++f)
        frames[f] = recordFrames[index][f];

    *kind = recordKinds[index];
    return depth;
}

/*==============================================================================================*/
/* The originals. */

#define ORIGINAL(name) static __typeof__ (&name) original_##name

/* Each line declares a pointer with exactly the type of the named function. For example,
   original_read is ssize_t (*)(int, void*, size_t), so a call through it is type-checked like a
   call to read. */
ORIGINAL (pthread_mutex_lock);
ORIGINAL (pthread_mutex_timedlock);
ORIGINAL (pthread_mutex_clocklock);
ORIGINAL (pthread_mutex_trylock);
ORIGINAL (pthread_rwlock_rdlock);
ORIGINAL (pthread_rwlock_wrlock);
ORIGINAL (pthread_rwlock_timedrdlock);
ORIGINAL (pthread_rwlock_timedwrlock);
ORIGINAL (pthread_rwlock_tryrdlock);
ORIGINAL (pthread_rwlock_trywrlock);
ORIGINAL (pthread_spin_lock);
ORIGINAL (pthread_spin_trylock);
ORIGINAL (pthread_cond_wait);
ORIGINAL (pthread_cond_timedwait);
ORIGINAL (pthread_cond_clockwait);
ORIGINAL (sem_wait);
ORIGINAL (sem_timedwait);
ORIGINAL (sem_clockwait);
ORIGINAL (sem_trywait);
ORIGINAL (pthread_join);
ORIGINAL (nanosleep);
ORIGINAL (clock_nanosleep);
ORIGINAL (usleep);
ORIGINAL (sleep);
ORIGINAL (sched_yield);
ORIGINAL (read);
ORIGINAL (write);
ORIGINAL (pread);
ORIGINAL (pwrite);
ORIGINAL (readv);
ORIGINAL (writev);
ORIGINAL (open);
ORIGINAL (openat);
ORIGINAL (close);
ORIGINAL (fsync);
ORIGINAL (poll);
ORIGINAL (select);
ORIGINAL (epoll_wait);
ORIGINAL (recv);
ORIGINAL (send);
ORIGINAL (recvmsg);
ORIGINAL (sendmsg);
ORIGINAL (connect);
ORIGINAL (accept);
ORIGINAL (syscall);

/* RTLD_NEXT finds the next definition after this object, which skips the overrides here. */
static void* lookUp (const char* name, const char* version)
{
    /* The versioned lookup is tried first. If that version is not found, or none was asked for,
       the default version is used. */
    void* found = version != NULL ? dlvsym (RTLD_NEXT, name, version) : NULL;
    return found != NULL ? found : dlsym (RTLD_NEXT, name);
}

/* The condition variables have an old and a current version; an unversioned look-up can give
   the old one. */
#define LOOK_UP(name) original_##name = (__typeof__ (original_##name)) lookUp (#name, NULL)
#define LOOK_UP_VERSION(name, version) original_##name = (__typeof__ (original_##name)) lookUp (#name, version)

/* Priority 101 is the earliest priority open to programs, so this runs before this binary's
   constructors that have a later or no priority. */
__attribute__ ((constructor (101))) static void lookUpOriginals (void)
{
    LOOK_UP (pthread_mutex_lock);
    LOOK_UP (pthread_mutex_timedlock);
    LOOK_UP (pthread_mutex_clocklock);
    LOOK_UP (pthread_mutex_trylock);
    LOOK_UP (pthread_rwlock_rdlock);
    LOOK_UP (pthread_rwlock_wrlock);
    LOOK_UP (pthread_rwlock_timedrdlock);
    LOOK_UP (pthread_rwlock_timedwrlock);
    LOOK_UP (pthread_rwlock_tryrdlock);
    LOOK_UP (pthread_rwlock_trywrlock);
    LOOK_UP (pthread_spin_lock);
    LOOK_UP (pthread_spin_trylock);
    LOOK_UP_VERSION (pthread_cond_wait, "GLIBC_2.3.2");
    LOOK_UP_VERSION (pthread_cond_timedwait, "GLIBC_2.3.2");
    LOOK_UP (pthread_cond_clockwait);
    LOOK_UP (sem_wait);
    LOOK_UP (sem_timedwait);
    LOOK_UP (sem_clockwait);
    LOOK_UP (sem_trywait);
    LOOK_UP (pthread_join);
    LOOK_UP (nanosleep);
    LOOK_UP (clock_nanosleep);
    LOOK_UP (usleep);
    LOOK_UP (sleep);
    LOOK_UP (sched_yield);
    LOOK_UP (read);
    LOOK_UP (write);
    LOOK_UP (pread);
    LOOK_UP (pwrite);
    LOOK_UP (readv);
    LOOK_UP (writev);
    LOOK_UP (open);
    LOOK_UP (openat);
    LOOK_UP (close);
    LOOK_UP (fsync);
    LOOK_UP (poll);
    LOOK_UP (select);
    LOOK_UP (epoll_wait);
    LOOK_UP (recv);
    LOOK_UP (send);
    LOOK_UP (recvmsg);
    LOOK_UP (sendmsg);
    LOOK_UP (connect);
    LOOK_UP (accept);
    LOOK_UP (syscall);

    /* The first call loads the unwinder, which allocates; it must not happen on a marked thread. */
    void* frames[2];
    (void) backtrace (frames, 2);
}

/* Another library's constructor can call in before ours ran. */
#define ENSURE(name)             \
    if (original_##name == NULL) \
        lookUpOriginals();

/*==============================================================================================*/
/* Locks and waits. */

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    /* Every override from here on follows the same order: make sure the originals are set, count,
       then forward the arguments unchanged and return the original's result. */
    ENSURE (pthread_mutex_lock);
    count (kelvaneMutexLock);
    return original_pthread_mutex_lock (mutex);
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until)
{
    ENSURE (pthread_mutex_timedlock);
    count (kelvaneMutexLock);
    return original_pthread_mutex_timedlock (mutex, until);
}

int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    ENSURE (pthread_mutex_clocklock);
    count (kelvaneMutexLock);
    return original_pthread_mutex_clocklock (mutex, clock, until);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    ENSURE (pthread_mutex_trylock);
    /* Try-locks have their own kind, outside the range that blocking() sums (mutex lock through
       thread join). A test can therefore allow them while still forbidding real locks. */
    count (kelvaneTryLock);
    return original_pthread_mutex_trylock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    ENSURE (pthread_rwlock_rdlock);
    count (kelvaneReadWriteLock);
    return original_pthread_rwlock_rdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    ENSURE (pthread_rwlock_wrlock);
    count (kelvaneReadWriteLock);
    return original_pthread_rwlock_wrlock (lock);
}

int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const struct timespec* until)
{
    ENSURE (pthread_rwlock_timedrdlock);
    count (kelvaneReadWriteLock);
    return original_pthread_rwlock_timedrdlock (lock, until);
}

int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const struct timespec* until)
{
    ENSURE (pthread_rwlock_timedwrlock);
    count (kelvaneReadWriteLock);
    return original_pthread_rwlock_timedwrlock (lock, until);
}

int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
{
    ENSURE (pthread_rwlock_tryrdlock);
    count (kelvaneTryLock);
    return original_pthread_rwlock_tryrdlock (lock);
}

int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
{
    ENSURE (pthread_rwlock_trywrlock);
    count (kelvaneTryLock);
    return original_pthread_rwlock_trywrlock (lock);
}

int pthread_spin_lock (pthread_spinlock_t* lock)
{
    ENSURE (pthread_spin_lock);
    count (kelvaneSpinLock);
    return original_pthread_spin_lock (lock);
}

int pthread_spin_trylock (pthread_spinlock_t* lock)
{
    ENSURE (pthread_spin_trylock);
    count (kelvaneTryLock);
    return original_pthread_spin_trylock (lock);
}

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    ENSURE (pthread_cond_wait);
    count (kelvaneConditionWait);
    return original_pthread_cond_wait (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    ENSURE (pthread_cond_timedwait);
    count (kelvaneConditionWait);
    return original_pthread_cond_timedwait (condition, mutex, until);
}

int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until)
{
    ENSURE (pthread_cond_clockwait);
    count (kelvaneConditionWait);
    return original_pthread_cond_clockwait (condition, mutex, clock, until);
}

int sem_wait (sem_t* semaphore)
{
    ENSURE (sem_wait);
    count (kelvaneSemaphoreWait);
    return original_sem_wait (semaphore);
}

int sem_timedwait (sem_t* semaphore, const struct timespec* until)
{
    ENSURE (sem_timedwait);
    count (kelvaneSemaphoreWait);
    return original_sem_timedwait (semaphore, until);
}

int sem_clockwait (sem_t* semaphore, clockid_t clock, const struct timespec* until)
{
    ENSURE (sem_clockwait);
    count (kelvaneSemaphoreWait);
    return original_sem_clockwait (semaphore, clock, until);
}

int sem_trywait (sem_t* semaphore)
{
    ENSURE (sem_trywait);
    count (kelvaneTryLock);
    return original_sem_trywait (semaphore);
}

int pthread_join (pthread_t thread, void** result)
{
    ENSURE (pthread_join);
    count (kelvaneThreadJoin);
    return original_pthread_join (thread, result);
}

/* syscall is variadic and the number alone does not say how many arguments follow, so six are
   always read and all six are forwarded. */
long syscall (long number, ...)
{
    ENSURE (syscall);

    /* Six arguments at most; reading more than the caller passed is what the C library's own
       syscall does with its registers. */
    va_list args;
    va_start (args, number);
    long a[6];

    for (int i = 0; i < 6; ++i)
        a[i] = va_arg (args, long);

    va_end (args);

    if (number == SYS_futex)
    {
        /* FUTEX_CMD_MASK drops the private and realtime-clock flag bits. FUTEX_WAIT_PRIVATE
           (FUTEX_WAIT with 128 added) masks to FUTEX_WAIT and counts as a wait. */
        const int operation = (int) a[1] & FUTEX_CMD_MASK;
        /* Only operations that can put the caller to sleep count as futex waits. Wakes and
           requeues fall to other syscall, which blocking() leaves out. */
        const int waits = operation == FUTEX_WAIT || operation == FUTEX_WAIT_BITSET || operation == FUTEX_LOCK_PI
                          || operation == FUTEX_WAIT_REQUEUE_PI;
        count (waits ? kelvaneFutexWait : kelvaneOtherSyscall);
    }
    else
    {
        count (kelvaneOtherSyscall);
    }

    /* The arguments go to the original in the order they were read. The futex operation, for
       example, stays in the second argument. */
    return original_syscall (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/*==============================================================================================*/
/* Sleeps. */

int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    ENSURE (nanosleep);
    count (kelvaneSleep);
    return original_nanosleep (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    ENSURE (clock_nanosleep);
    count (kelvaneSleep);
    return original_clock_nanosleep (clock, flags, duration, remaining);
}

int usleep (useconds_t microseconds)
{
    ENSURE (usleep);
    count (kelvaneSleep);
    return original_usleep (microseconds);
}

unsigned int sleep (unsigned int seconds)
{
    ENSURE (sleep);
    count (kelvaneSleep);
    return original_sleep (seconds);
}

int sched_yield (void)
{
    /* A yield gives up the processor, so it is counted under the same kind as the sleeps. */
    ENSURE (sched_yield);
    count (kelvaneSleep);
    return original_sched_yield();
}

/*==============================================================================================*/
/* File and socket I/O. */

ssize_t read (int fd, void* buffer, size_t size)
{
    ENSURE (read);
    count (kelvaneInputOutput);
    return original_read (fd, buffer, size);
}

ssize_t write (int fd, const void* buffer, size_t size)
{
    ENSURE (write);
    count (kelvaneInputOutput);
    return original_write (fd, buffer, size);
}

ssize_t pread (int fd, void* buffer, size_t size, off_t offset)
{
    ENSURE (pread);
    count (kelvaneInputOutput);
    return original_pread (fd, buffer, size, offset);
}

ssize_t pwrite (int fd, const void* buffer, size_t size, off_t offset)
{
    ENSURE (pwrite);
    count (kelvaneInputOutput);
    return original_pwrite (fd, buffer, size, offset);
}

ssize_t readv (int fd, const struct iovec* vectors, int numVectors)
{
    ENSURE (readv);
    count (kelvaneInputOutput);
    return original_readv (fd, vectors, numVectors);
}

ssize_t writev (int fd, const struct iovec* vectors, int numVectors)
{
    ENSURE (writev);
    count (kelvaneInputOutput);
    return original_writev (fd, vectors, numVectors);
}

int open (const char* path, int flags, ...)
{
    ENSURE (open);
    va_list args;
    va_start (args, flags);
    /* The mode is read and forwarded on every call. open uses it only when the flags create a
       file. */
    const unsigned int mode = va_arg (args, unsigned int);
    va_end (args);
    count (kelvaneInputOutput);
    return original_open (path, flags, mode);
}

int openat (int folder, const char* path, int flags, ...)
{
    ENSURE (openat);
    va_list args;
    va_start (args, flags);
    const unsigned int mode = va_arg (args, unsigned int);
    /* Same as open, with the directory descriptor passed first. */
    va_end (args);
    count (kelvaneInputOutput);
    return original_openat (folder, path, flags, mode);
}

int close (int fd)
{
    ENSURE (close);
    count (kelvaneInputOutput);
    return original_close (fd);
}

int fsync (int fd)
{
    ENSURE (fsync);
    count (kelvaneInputOutput);
    return original_fsync (fd);
}

int poll (struct pollfd* fds, nfds_t numFds, int timeoutMs)
{
    ENSURE (poll);
    count (kelvaneInputOutput);
    /* poll, select and epoll_wait can wait for their timeout, so they count as I/O even when no
       data moves. */
    return original_poll (fds, numFds, timeoutMs);
}

int select (int numFds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, struct timeval* timeout)
{
    ENSURE (select);
    count (kelvaneInputOutput);
    return original_select (numFds, readFds, writeFds, exceptFds, timeout);
}

int epoll_wait (int epoll, struct epoll_event* events, int maxEvents, int timeoutMs)
{
    ENSURE (epoll_wait);
    count (kelvaneInputOutput);
    return original_epoll_wait (epoll, events, maxEvents, timeoutMs);
}

ssize_t recv (int socket, void* buffer, size_t size, int flags)
{
    ENSURE (recv);
    count (kelvaneInputOutput);
    return original_recv (socket, buffer, size, flags);
}

ssize_t send (int socket, const void* buffer, size_t size, int flags)
{
    ENSURE (send);
    count (kelvaneInputOutput);
    return original_send (socket, buffer, size, flags);
}

ssize_t recvmsg (int socket, struct msghdr* message, int flags)
{
    ENSURE (recvmsg);
    count (kelvaneInputOutput);
    return original_recvmsg (socket, message, flags);
}

ssize_t sendmsg (int socket, const struct msghdr* message, int flags)
{
    ENSURE (sendmsg);
    count (kelvaneInputOutput);
    return original_sendmsg (socket, message, flags);
}

int connect (int socket, const struct sockaddr* address, socklen_t length)
{
    ENSURE (connect);
    count (kelvaneInputOutput);
    return original_connect (socket, address, length);
}

int accept (int socket, struct sockaddr* address, socklen_t* length)
{
    ENSURE (accept);
    count (kelvaneInputOutput);
    return original_accept (socket, address, length);
}

/*==============================================================================================*/
/* The heap. */

void* malloc (size_t size)
{
    /* The heap overrides have no ENSURE, since they call the C library's entry points directly. */
    count (kelvaneHeap);
    return __libc_malloc (size);
}

void* calloc (size_t numElements, size_t size)
{
    count (kelvaneHeap);
    return __libc_calloc (numElements, size);
}

void* realloc (void* memory, size_t size)
{
    count (kelvaneHeap);
    return __libc_realloc (memory, size);
}

void free (void* memory)
{
    /* free(NULL) does nothing, so it is not counted. Code that frees a null pointer on a real-time
       thread does not show up as heap use. */
    if (memory != NULL)
        count (kelvaneHeap);

    __libc_free (memory);
}

static int isValidAlignment (size_t alignment)
{
    /* The alignment must be a nonzero power of two that is a multiple of the pointer size. With
       8-byte pointers, 16 passes, 4 fails (not a multiple of 8) and 24 fails (not a power of two). */
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof (void*) == 0;
}

int posix_memalign (void** memory, size_t alignment, size_t size)
{
    count (kelvaneHeap);

    /* posix_memalign reports errors by its return value, not errno, and leaves *memory untouched
       on failure. The call is counted even when it is refused. */
    if (! isValidAlignment (alignment))
        return EINVAL;

    void* allocated = __libc_memalign (alignment, size);

    if (allocated == NULL)
        return ENOMEM;

    *memory = allocated;
    /* On success the pointer is stored and 0 returned, as the POSIX contract requires. */
    return 0;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    count (kelvaneHeap);
    /* aligned_alloc forwards its alignment to memalign without the check above. */
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    count (kelvaneHeap);
    return __libc_memalign (alignment, size);
}

void* valloc (size_t size)
{
    /* valloc returns memory aligned to the page size. */
    count (kelvaneHeap);
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    /* pvalloc also rounds the size up to a whole number of pages. A request of 1 byte gets one
       full page. */
    count (kelvaneHeap);
    return __libc_pvalloc (size);
}
