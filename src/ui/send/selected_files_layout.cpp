/*
 * Computes, from a file count and a width, how many files a paged list, a paged grid or a one-row
 * strip has room for and how many stay out. The functions keep no state, and hiddenCount builds on
 * shownCount, so both use the same page arithmetic.
 */
#include "ui/send/selected_files_layout.h"

#include <algorithm>
#include <cmath>

namespace pelmora::selected_files_layout {

namespace {

// The footer's link sits in a row that also holds the grid's side padding.
constexpr double kFooterGridInset = 16;

// Casting NaN or infinity to int is undefined, so both give 0.
int floorToInt(double value) { return std::isfinite(value) ? int(std::floor(value)) : 0; }

}  // namespace

int gridColumns(double width) {
  if (!std::isfinite(width)) width = kUnboundedGridWidth;
  return std::max(1, floorToInt(width / kGridCellMinWidth));
}

int shownCount(int count, bool gridView, int pageCount, int columns) {
  pageCount = std::max(1, pageCount);
  const int perPage = gridView ? kGridPageRows * std::max(1, columns) : kListPageRows;
  return std::clamp(perPage * pageCount, 0, std::max(0, count));
}

int hiddenCount(int count, bool expanded, bool gridView, int pageCount, double width) {
  if (!expanded) return 0;
  const int columns = std::max(1, floorToInt(std::max(0.0, width - kFooterGridInset) / kGridCellMinWidth));
  return std::max(0, count - shownCount(count, gridView, pageCount, columns));
}

Strip strip(int count, double width) {
  Strip result;
  // The added gap makes up for the last thumbnail having none: 112 gives 120 / 40 = 3 slots.
  result.slotCount = floorToInt((width + kStripGap) / (kStripThumbnail + kStripGap));
  if (result.slotCount <= 0 || count <= 0) {
    result.slotCount = std::max(0, result.slotCount);
    return result;
  }
  if (result.slotCount < count) {
    // The badge takes a slot: 3 slots for 5 files show 2, overflow 3.
    result.shown = std::max(0, result.slotCount - 1);
    result.overflow = count - result.shown;
  } else {
    result.shown = count;
  }
  return result;
}

}  // namespace pelmora::selected_files_layout
