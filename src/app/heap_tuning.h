#pragma once

namespace pelmora {

// Keeps freed heap pages in the process across the reads of an upload instead of handing
// them back and faulting them in again. Called once at start-up, before any server runs.
void keepHeapPagesAcrossReads();

}  // namespace pelmora
