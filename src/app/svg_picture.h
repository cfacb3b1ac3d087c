#pragma once
#include <QByteArray>
#include <QPainter>
#include <QSize>
#include <functional>
#include <optional>

namespace quorvel {

// What `paint` draws on a `size` canvas, as an SVG document of filled paths
// only: text as its glyphs' outlines and lines as their outlines, so the
// picture looks the same wherever it is shown, whatever fonts are there.
// Solid colours and linear and radial gradients; nothing when the drawing
// uses anything else (pixmaps, patterns), since that could not look the same.
std::optional<QByteArray> PaintSvg(QSize size, const std::function<void(QPainter&)>& paint);

}  // namespace quorvel
