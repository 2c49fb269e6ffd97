#pragma once

namespace pelmora {

// Keeps freed heap pages in the process across the reads of an upload instead of handing
// them back and faulting them in again. Called once at start-up, before any server runs.
void keepHeapPagesAcrossReads();

// Hands back the heap pages that decoding the store left free: with the thresholds above
// they would stay in the process under everything built after them.
void returnFreedHeapPages();

}  // namespace pelmora
