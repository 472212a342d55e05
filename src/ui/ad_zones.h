#pragma once
// The click zones of the empty-list picture: drawn by the art, hit-tested by the window.
#include <array>

// Inclusive pixel bounds relative to the picture's top-left corner, tested in this order.
struct art_ad_zone {
  int left, right, top, bottom;
  const char* link_id;
};
inline constexpr std::array<art_ad_zone, 3> art_ad_zones{{
    {310, 454, 32, 59, "dl_pixvane"},
    {35, 457, 77, 197, "time_lapse"},
    {40, 422, 224, 333, "tut_video_to_gif"},
}};

// The zone (index into art_ad_zones) holding a point of the picture, or -1.
constexpr int AdZone_IndexAt(int x, int y) {
  for (std::size_t i = 0; i < art_ad_zones.size(); ++i) {
    const art_ad_zone& z = art_ad_zones[i];
    if (x >= z.left && x <= z.right && y >= z.top && y <= z.bottom) return static_cast<int>(i);
  }
  return -1;
}
