#pragma once

// Centres of the buttons in :/remote.svg, in the picture's own 76 x 600 units
// (front view in y 0..300, back view in y 300..600). The settings window draws its
// annotation lines from these points. Each point is the centre of the bounds of the
// SVG group with the same id, so QSvgRenderer::boundsOnElement(id).center() gives the
// same point (within half a unit); keep both in step when the picture changes.

#include <QPointF>
#include <QSize>
#include <array>
#include <string_view>

namespace RemoteAnchors {

inline constexpr QSize kPictureSize{76, 600};

inline constexpr QPointF kPower{24, 20};
inline constexpr QPointF kCross{38, 58};
inline constexpr QPointF kA{38, 106};
inline constexpr QPointF kMinus{20, 176};
inline constexpr QPointF kHome{38, 176};
inline constexpr QPointF kPlus{56, 176};
inline constexpr QPointF kOne{38, 230};
inline constexpr QPointF kTwo{38, 254};
inline constexpr QPointF kB{38, 356.5};  // back view

struct Anchor {
  std::string_view svgId;
  QPointF centre;
};

inline constexpr std::array<Anchor, 9> kAll{{
    {"power", kPower},
    {"cross", kCross},
    {"a", kA},
    {"minus", kMinus},
    {"home", kHome},
    {"plus", kPlus},
    {"one", kOne},
    {"two", kTwo},
    {"b", kB},
}};

}  // namespace RemoteAnchors
