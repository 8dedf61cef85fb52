// Code page 437 line characters of the windows' frames: double lines for
// the outer frames, single lines for the small boxes drawn inside them.
#pragma once

namespace tq {

inline constexpr char kDTopLeft = '\xC9', kDHoriz = '\xCD', kDTopRight = '\xBB', kDVert = '\xBA',
                      kDBottomLeft = '\xC8', kDBottomRight = '\xBC';
inline constexpr char kSTopLeft = '\xDA', kSHoriz = '\xC4', kSTopRight = '\xBF', kSVert = '\xB3',
                      kSBottomLeft = '\xC0', kSBottomRight = '\xD9';

}  // namespace tq
