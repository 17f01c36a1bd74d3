#include "../QmlSources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// A control of the desktop's style declared in a view: it draws with the
// style's own palette (a grey box on the dark page, a yellow tooltip)
// instead of the design's tokens. The design's control of each kind is
// named beside it.
struct StyleControl {
    const char* pattern;
    const char* instead;
};
constexpr std::array styleControls{
    StyleControl{R"(^\s*(C\.)?TextField\s*\{)", "OrvaneTextField or OrvaneSearchField"},
    StyleControl{R"(^\s*(C\.)?TextArea\s*\{)", "OrvaneTextArea"},
    StyleControl{R"(^\s*(C\.)?Slider\s*\{)", "OrvaneSlider"},
    StyleControl{R"(^\s*(C\.)?CheckBox\s*\{)", "OrvaneCheckBox"},
    StyleControl{R"(^\s*(C\.)?ComboBox\s*\{)", "OrvaneComboBox"},
    StyleControl{R"(^\s*(C\.)?(Tool)?Button\s*\{)", "OrvaneButton or OrvaneIconButton"},
    StyleControl{R"(^\s*(C\.)?ToolTip\s*\{|\bToolTip\.(visible|text)\s*:)", "OrvaneToolTip"},
};

QStringList offenders(const QList<test::QmlLine>& lines)
{
    QStringList found;
    for (const StyleControl& control : styleControls) {
        const QRegularExpression pattern(QString::fromLatin1(control.pattern));
        for (const test::QmlLine& line : lines) {
            if (pattern.match(line.text).hasMatch())
                found << u"%1:%2: %3 (use %4)"_s.arg(line.file)
                             .arg(line.number)
                             .arg(line.text.trimmed(), QLatin1String(control.instead));
        }
    }
    return found;
}

} // namespace

TEST(SharedControlsInViews, TheCheckFindsEachKindOfStyleControl)
{
    const QStringList snippet{u"TextField {"_s,       u"    C.TextArea {"_s, u"Slider {"_s,   u"CheckBox {"_s,
                              u"ComboBox {"_s,        u"ToolButton {"_s,     u"Button {"_s,   u"ToolTip.visible: hovered"_s,
                              u"OrvaneTextField {"_s, u"OrvaneToolTip {"_s,  u"T.Button {"_s, u"OrvaneIconButton {"_s};
    QList<test::QmlLine> lines;
    for (qsizetype i = 0; i < snippet.size(); ++i)
        lines.append({u"Probe.qml"_s, i + 1, snippet[i]});
    // Every line but the design's own controls and the templates they build on.
    EXPECT_EQ(offenders(lines).size(), 8) << offenders(lines).join(u'\n').toStdString();
}

TEST(SharedControlsInViews, EveryViewUsesTheDesignsOwnControls)
{
    const test::QmlSources sources = test::readQmlSources();
    ASSERT_GT(sources.files, 0);
    EXPECT_TRUE(sources.unreadable.isEmpty());
    QList<test::QmlLine> views;
    for (const test::QmlLine& line : sources.lines) {
        if (line.file.startsWith(u"Orvane/"_s))
            views.append(line);
    }
    const QStringList found = offenders(views);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
