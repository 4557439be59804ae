#ifndef TOVALINT_QT_LEAKCHECKS_H
#define TOVALINT_QT_LEAKCHECKS_H

// In a sanitizer build, keeps the leak checker off what is allocated between the two calls: Qt never frees what
// its platform integration allocates for the application (screens, the cursor, the display connection's caches),
// and that is not ours to report; everything later still is. Elsewhere both do nothing.
namespace LeakChecks {

void Pause();
void Resume();

} // namespace LeakChecks

#endif
