#pragma once

/* The kinds of call BlockingCallInterposer.c counts on a real-time thread, and its interface;
   shared by the C interposer and the C++ tests. */

#ifdef __cplusplus
extern "C"
{
#endif

/** What kind of call a real-time thread made. */
enum KelvaneBlockingKind
{
    kelvaneMutexLock,     /* pthread_mutex_lock, _timedlock, _clocklock */
    kelvaneReadWriteLock, /* pthread_rwlock_rdlock, _wrlock and their timed forms */
    kelvaneSpinLock,      /* pthread_spin_lock */
    kelvaneConditionWait, /* pthread_cond_wait, _timedwait, _clockwait */
    kelvaneSemaphoreWait, /* sem_wait, sem_timedwait, sem_clockwait */
    kelvaneFutexWait,     /* syscall (SYS_futex, FUTEX_WAIT...), as std::atomic::wait makes it */
    kelvaneSleep,         /* nanosleep, clock_nanosleep, usleep, sleep, sched_yield */
    kelvaneInputOutput,   /* read, write, open, close, poll and the like */
    kelvaneThreadJoin,    /* pthread_join */
    kelvaneHeap,          /* malloc, calloc, realloc, free and the aligned forms */
    kelvaneTryLock,       /* pthread_mutex_trylock and the other try-forms: they never block */
    kelvaneOtherSyscall,  /* syscall () with anything but a futex wait */
    kelvaneNumKinds
};

/** Marks (1) or unmarks (0) the calling thread as real-time; marks nest. */
void kelvane_mark_realtime_thread (int isRealtime);

/** The calls of one kind counted on marked threads since the last reset. */
long kelvane_blocking_count (int kind);

/** Sets every count to zero and forgets the recorded call stacks. */
void kelvane_reset_blocking_counts (void);

/** How many counted calls kept their call stack (the first few since the last reset). */
int kelvane_recorded_call_count (void);

/** Copies the stack of a recorded call into frames; gives its depth and, in kind, its kind. */
int kelvane_recorded_call (int index, int* kind, void** frames, int maxFrames);

#ifdef __cplusplus
}
#endif
