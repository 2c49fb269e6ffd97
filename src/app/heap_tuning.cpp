#include "app/heap_tuning.h"

#include <malloc.h>

namespace pelmora {

// Qt's TLS layer allocates a buffer of up to a socket buffer for every read of an
// upload and frees it again. With glibc's sliding defaults each free trims the heap and
// each allocation faults its pages back in, which costs several times the decryption.
// Fixed thresholds keep those pages; what the process holds stays bounded by what the
// uploads use at once.
void keepHeapPagesAcrossReads() {
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

}  // namespace pelmora
