/*
 * Tests the outline of a mark made of two bands, laid out on a grid of 96 units that is scaled to
 * the shorter side of the rectangle and centred in it.
 */
#include "OrvaneDesign/Icons/OrvaneMark.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Counts MoveTo elements, each of which begins a subpath, up to the one asked for. With too few of
// them it records a failure and returns (0, 0), so the caller still goes on.
QPointF start(const QPainterPath& path, int subpath)
{
    int seen = -1;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo() && ++seen == subpath)
            return element;
    }
    ADD_FAILURE() << "no subpath " << subpath;
    return {};
}

} // namespace

TEST(OrvaneMark, DrawsInTheLargestCentredSquare)
{
    const QPainterPath mark = OrvaneMark::path(QRectF(0, 0, 200, 100));
    // The square has side 100 and its left edge at (200 - 100) / 2 = 50, so x = 17 on the grid
    // lands at 50 + 17 * 100 / 96, about 67.7.
    const qreal unit = 100.0 / 96;
    const QPointF first = start(mark, 0);
    EXPECT_DOUBLE_EQ(first.x(), 50 + 17 * unit);
    EXPECT_DOUBLE_EQ(first.y(), 45.5 * unit);
    const QPointF second = start(mark, 1);
    EXPECT_DOUBLE_EQ(second.x(), 50 + 17 * unit);
    EXPECT_DOUBLE_EQ(second.y(), 77.5 * unit);
    const QRectF bounds = mark.boundingRect();
    EXPECT_GE(bounds.left(), 50);
    EXPECT_LE(bounds.right(), 150);
}

TEST(OrvaneMark, TheTwoBandsDoNotOverlap)
{
    const QPainterPath mark = OrvaneMark::path(QRectF(0, 0, 96, 96));
    const QList<QPolygonF> bands = mark.toSubpathPolygons();
    ASSERT_EQ(bands.size(), 2);
    EXPECT_LE(bands[0].boundingRect().bottom(), 45.5 + 1e-9);
    EXPECT_GE(bands[1].boundingRect().top(), 50.5 - 1e-9);
}

TEST(OrvaneMark, AnEmptyRectangleGivesAPointAtItsCentre)
{
    const QPainterPath mark = OrvaneMark::path(QRectF(10, 20, 0, 40));
    // A path with no elements would have its bounds at (0, 0), so this also shows that the loop
    // has points to check.
    EXPECT_EQ(mark.boundingRect(), QRectF(10, 40, 0, 0));
    for (int i = 0; i < mark.elementCount(); ++i) {
        EXPECT_DOUBLE_EQ(mark.elementAt(i).x, 10);
        EXPECT_DOUBLE_EQ(mark.elementAt(i).y, 40);
    }
}
