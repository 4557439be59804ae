// Clang's thread-safety attributes under short names. Other compilers see nothing. A build with clang and
// -Wthread-safety checks, function by function, that guarded data is touched only with its lock held and that a
// function which needs a lock is called with it.
#pragma once

#if defined(__clang__)
#define TOVALINT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TOVALINT_THREAD_ANNOTATION(x)
#endif

// On a lock class.
#define CAPABILITY(x) TOVALINT_THREAD_ANNOTATION(capability(x))
// On a class whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY TOVALINT_THREAD_ANNOTATION(scoped_lockable)
// On data: read or written only with the lock held.
#define GUARDED_BY(x) TOVALINT_THREAD_ANNOTATION(guarded_by(x))
// On a pointer: what it points to is read or written only with the lock held.
#define PT_GUARDED_BY(x) TOVALINT_THREAD_ANNOTATION(pt_guarded_by(x))
// On a function: its caller holds these locks.
#define EXCLUSIVE_LOCKS_REQUIRED(...) TOVALINT_THREAD_ANNOTATION(exclusive_locks_required(__VA_ARGS__))
// On a function: its caller does not hold these locks (the function takes them itself).
#define LOCKS_EXCLUDED(...) TOVALINT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define EXCLUSIVE_LOCK_FUNCTION(...) TOVALINT_THREAD_ANNOTATION(exclusive_lock_function(__VA_ARGS__))
#define EXCLUSIVE_TRYLOCK_FUNCTION(...) TOVALINT_THREAD_ANNOTATION(exclusive_trylock_function(__VA_ARGS__))
#define UNLOCK_FUNCTION(...) TOVALINT_THREAD_ANNOTATION(unlock_function(__VA_ARGS__))
// On a function that checks at run time that the lock is held: the analysis takes it as held afterwards.
#define ASSERT_EXCLUSIVE_LOCK(...) TOVALINT_THREAD_ANNOTATION(assert_exclusive_lock(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TOVALINT_THREAD_ANNOTATION(lock_returned(x))
// For the few functions whose locking the analysis cannot follow; each use says why.
#define NO_THREAD_SAFETY_ANALYSIS TOVALINT_THREAD_ANNOTATION(no_thread_safety_analysis)
