/*
 * Turns a template's category and name into a small sketch of bars and marks. The category picks a
 * variant, skeleton() lets a builder append that variant's rows with widths scaled by a hash of
 * the name, and rows() adds mark shapes and the current palette colours for QML. Geometry depends
 * on variant and name alone, so the same template is sketched alike each time; only the colours
 * follow the scheme. Nothing is cached: each setter and a scheme change emit the one changed
 * signal, and the values are worked out again when read.
 */
#include "OrvaneDesign/Templates/TemplateThumbnailStyle.h"

#include "OrvaneDesign/QmlSupport.h"
#include "OrvaneDesign/Templates/TemplateCategoryColor.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QVariantMap>

namespace orvane {

namespace {

using Row = TemplateThumbnailStyle::Row;
using Mark = Row::Mark;
using Fill = Row::Fill;

constexpr qreal W = TemplateThumbnailStyle::skeletonWidth;
constexpr qreal fadedOpacity = 0.55;

struct MarkShape {
    QSizeF size;
    qreal radius = 0;
    bool filled = true; // else a one-point border
};

// A row without a mark gets an empty size, which leaves its height to the bar in rows().
MarkShape markShape(Mark mark)
{
    switch (mark) {
    case Mark::none:
        break;
    case Mark::dot:
        return {{3, 3}, 1.5};
    case Mark::box:
        return {{4.5, 4.5}, 1.5, false};
    case Mark::tickedBox:
        return {{4.5, 4.5}, 1.5};
    case Mark::label:
        return {{14, 4}, 2};
    }
    return {};
}

// Builds a skeleton as stacks of rows: `gap` is the spacing of the stack the
// next row opens, the spacing inside it follows from the part.
class SkeletonBuilder {
public:
    SkeletonBuilder(const QString& name, qreal spacing) : m_name(name), m_spacing(spacing) {}

    double f(quint32 index) const { return TemplateThumbnailStyle::lineWidthFactor(m_name, index); }

    void titleBar() { add(Mark::none, W * 0.6 * f(0), 5, Fill::category); }
    // The dot's 3 points and 4 more come off the width, so at factor 1 the bar is 73 long and the
    // row fills 80. The other marked rows keep the same 4 points: 4.5 + 4 = 8.5 and 14 + 4 = 18.
    void bulletRow(quint32 i) { add(Mark::dot, (W - 7) * f(i), 4, Fill::quaternary); }
    void checkRow(quint32 i) { add(i == 0 ? Mark::tickedBox : Mark::box, (W - 8.5) * f(i), 4, Fill::quaternary); }
    void headerRow(quint32 i) { add(Mark::label, (W - 18) * f(i), 4, Fill::quaternary); }
    void divider()
    {
        // One point of padding above and below the line.
        add(Mark::none, W, 1, Fill::quaternary, 1);
        // A row stores only the space above it, so the padding below the line is carried to the
        // next add(). In the e-mail sketch, with spacing 4, both the line and the bar after it get
        // a gap of 5.
        m_pendingPadding = 1;
    }
    void paragraphBlock(quint32 offset)
    {
        // Uses the three factors from `offset` on, so a following block must start 3 higher to get
        // lengths of its own. The last line is cut to 0.55, like the end of a paragraph.
        for (quint32 j = 0; j < 3; ++j)
            add(Mark::none, W * f(j + offset) * (j == 2 ? 0.55 : 1.0), 4, Fill::quaternary, 0, j > 0);
    }
    void section(quint32 i)
    {
        // Each section takes three factors: section 0 uses 1 to 3 and section 1 uses 4 to 6, which
        // leaves 0 to the title.
        add(Mark::none, W * 0.5 * f(3 * i + 1), 4, Fill::secondary);
        add(Mark::none, W * f(3 * i + 2), 4, Fill::quaternary, 0, true);
        add(Mark::none, W * f(3 * i + 3) * 0.8, 4, Fill::quaternary, 0, true);
    }

    std::vector<Row> rows() const { return m_rows; }

private:
    // Inner rows of a block sit 3 points apart; the first row of a part
    // follows the stack's spacing.
    void add(Mark mark, qreal width, qreal height, Fill fill, qreal padding = 0, bool inner = false)
    {
        qreal gap = m_rows.empty() ? 0 : (inner ? 3 : m_spacing);
        gap += padding + m_pendingPadding;
        // Cleared at once, so that only the row right after a divider is pushed down.
        m_pendingPadding = 0;
        m_rows.push_back(Row{gap, mark, width, height, fill});
    }

    // A reference, so the string must outlive the builder; skeleton() keeps the builder within its
    // own call.
    const QString& m_name;
    qreal m_spacing;
    qreal m_pendingPadding = 0;
    std::vector<Row> m_rows;
};

} // namespace

TemplateThumbnailStyle::TemplateThumbnailStyle(QObject* parent) : QObject(parent)
{
    // rows() and color() hold palette colours, so a new scheme has to reach their bindings as a
    // change.
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &TemplateThumbnailStyle::changed);
}

TemplateThumbnailStyle::Variant TemplateThumbnailStyle::variant(const QString& category)
{
    using Known = TemplateCategoryColor::Known;
    switch (TemplateCategoryColor::known(category)) {
    case Known::meeting:
        return Variant::Bullets;
    case Known::productivity:
        return Variant::Checklist;
    case Known::communication:
        return Variant::EmailHeader;
    case Known::specialized:
    case Known::document:
        return Variant::Sections;
    // Dictation has a colour of its own but shares the paragraph sketch with unknown categories.
    case Known::dictation:
    case Known::none:
        break;
    }
    return Variant::Paragraphs;
}

double TemplateThumbnailStyle::lineWidthFactor(const QString& name, quint32 index)
{
    // Unsigned 32-bit arithmetic that wraps; only the low byte of each
    // scalar counts, so the name is not hashed as its UTF-8 bytes.
    quint32 h = 5381;
    for (const char32_t scalar : name.toUcs4())
        h = h * 33u + (quint32(scalar) & 0xFFu);
    // Adding a large multiple of the index spreads neighbouring lines over the range. For "A", h
    // is 5381 * 33 + 65 = 177638: index 0 gives about 0.700 and index 1 about 0.885. Changing any
    // constant here changes the bars of every template.
    const quint32 v = h + index * 0x9E3779B1u;
    return double(v) / 4294967295.0 * 0.3 + 0.7;
}

std::vector<TemplateThumbnailStyle::Row> TemplateThumbnailStyle::skeleton(Variant variant, const QString& name)
{
    switch (variant) {
    case Variant::Bullets: {
        SkeletonBuilder b(name, 5);
        b.titleBar();
        for (quint32 i = 1; i <= 4; ++i)
            b.bulletRow(i);
        return b.rows();
    }
    // Leaves the switch for the code below it, which sketches paragraphs.
    case Variant::Paragraphs:
        break;
    case Variant::Checklist: {
        SkeletonBuilder b(name, 5);
        b.titleBar();
        // Starts at 0, unlike the bullets, because checkRow ticks row 0; that row therefore shares
        // its factor with the title.
        for (quint32 i = 0; i < 4; ++i)
            b.checkRow(i);
        return b.rows();
    }
    case Variant::EmailHeader: {
        SkeletonBuilder b(name, 4);
        b.headerRow(0);
        b.headerRow(1);
        b.divider();
        // The header rows used factors 0 and 1, so the paragraph goes on from 2.
        b.paragraphBlock(2);
        return b.rows();
    }
    case Variant::Sections: {
        SkeletonBuilder b(name, 6);
        b.titleBar();
        b.section(0);
        b.section(1);
        return b.rows();
    }
    }
    SkeletonBuilder b(name, 6);
    b.titleBar();
    b.paragraphBlock(1);
    b.paragraphBlock(4);
    return b.rows();
}

void TemplateThumbnailStyle::setIcon(const QString& icon)
{
    if (assignChanged(m_icon, icon))
        Q_EMIT changed();
}

void TemplateThumbnailStyle::setCategory(const QString& category)
{
    if (assignChanged(m_category, category))
        Q_EMIT changed();
}

void TemplateThumbnailStyle::setName(const QString& name)
{
    if (assignChanged(m_name, name))
        Q_EMIT changed();
}

QString TemplateThumbnailStyle::symbol() const
{
    return m_icon.isEmpty() ? QStringLiteral("doc.text") : m_icon;
}

QColor TemplateThumbnailStyle::color() const
{
    return OrvaneColor::shared().color(TemplateCategoryColor::token(m_category));
}

QVariantList TemplateThumbnailStyle::rows() const
{
    const OrvaneColor& palette = OrvaneColor::shared();
    const QColor category = color();
    const auto fillColor = [&](Fill fill) {
        switch (fill) {
        case Fill::category:
            return OrvaneColor::withOpacity(category, fadedOpacity);
        case Fill::secondary:
            // The opacity multiplies the label's own alpha: in the light scheme 0.6 * 0.55 gives
            // 0.33.
            return OrvaneColor::withOpacity(palette.secondaryLabel(), fadedOpacity);
        case Fill::quaternary:
            break;
        }
        return palette.quaternaryLabel();
    };
    QVariantList result;
    for (const Row& row : skeleton(variant(), m_name)) {
        const MarkShape shape = markShape(row.mark);
        QColor markColor = palette.quaternaryLabel();
        if (row.mark == Mark::tickedBox)
            markColor = category;
        else if (row.mark == Mark::label)
            markColor = OrvaneColor::withOpacity(category, fadedOpacity);
        // The row is as tall as its taller part: 4.5 for a check box beside a 4-point bar, 4 for a
        // 3-point dot beside one. The keys are what QML reads by name, so renaming one here breaks
        // its reader without a compile error.
        result << QVariantMap{
            {QStringLiteral("gapAbove"), row.gapAbove},
            {QStringLiteral("height"), std::max(row.barHeight, shape.size.height())},
            {QStringLiteral("hasMark"), row.mark != Mark::none},
            {QStringLiteral("markWidth"), shape.size.width()},
            {QStringLiteral("markHeight"), shape.size.height()},
            {QStringLiteral("markRadius"), shape.radius},
            {QStringLiteral("markFilled"), shape.filled},
            {QStringLiteral("markColor"), markColor},
            {QStringLiteral("barWidth"), row.barWidth},
            {QStringLiteral("barHeight"), row.barHeight},
            {QStringLiteral("barColor"), fillColor(row.fill)},
        };
    }
    return result;
}

} // namespace orvane
