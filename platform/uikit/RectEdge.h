#pragma once

namespace ui {

// Edges of a rectangle, combined as bits (the phone's UIRectEdge).
namespace RectEdge {
constexpr unsigned None = 0;
constexpr unsigned Top = 1u << 0;
constexpr unsigned Left = 1u << 1;
constexpr unsigned Bottom = 1u << 2;
constexpr unsigned Right = 1u << 3;
constexpr unsigned All = Top | Left | Bottom | Right;
}  // namespace RectEdge

}  // namespace ui
