#pragma once

namespace pelmora {

// The arithmetic of the selected-files card: how many files each of its forms shows.
namespace selected_files_layout {

inline constexpr int kListPageRows = 5;
inline constexpr int kGridPageRows = 2;
inline constexpr double kGridCellMinWidth = 124;
// The grid's width when its container sets none.
inline constexpr double kUnboundedGridWidth = 500;
inline constexpr double kStripThumbnail = 32;
inline constexpr double kStripGap = 8;

// Columns of the expanded grid at this inner width.
int gridColumns(double width);
// Files the expanded list or grid shows on `pageCount` pages.
int shownCount(int count, bool gridView, int pageCount, int columns);
// Files the expanded view leaves for "more" at a footer width; 0 while collapsed.
int hiddenCount(int count, bool expanded, bool gridView, int pageCount, double width);

// The collapsed strip: thumbnail slots that fit, thumbnails shown, and the overflow
// badge's count (0: no badge).
struct Strip {
  int slotCount = 0;
  int shown = 0;
  int overflow = 0;

  friend bool operator==(const Strip&, const Strip&) = default;
};
Strip strip(int count, double width);

}  // namespace selected_files_layout
}  // namespace pelmora
