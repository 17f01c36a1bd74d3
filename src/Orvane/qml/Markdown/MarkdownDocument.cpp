/*
 * Keeps rendered HTML in step with the Markdown text, the quiet-link flag and the shared colour
 * and font tokens. A change to one of them runs rebuildHtml(), which renders the whole text again
 * and signals only when the HTML differs. Clicks come back through activateLink(), which offers
 * the link to the subclass hook first and then hands it to the opener only if isOpenable() accepts
 * it.
 */
#include "Markdown/MarkdownDocument.h"

#include "Markdown/MarkdownLogging.h"
#include "Markdown/NoteMarkdownHtml.h"

#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneFont.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace orvane {

MarkdownDocument::MarkdownDocument(QObject* parent)
    : QObject(parent),
      m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &MarkdownDocument::rebuildHtml);
    connect(&OrvaneFont::shared(), &OrvaneFont::changed, this, &MarkdownDocument::rebuildHtml);
    rebuildHtml();
}

void MarkdownDocument::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    // The rebuild comes before markdownChanged(), so a slot on that signal already reads the HTML
    // of the new text.
    rebuildHtml();
    Q_EMIT markdownChanged();
}

void MarkdownDocument::setQuietLinks(bool quiet)
{
    if (m_quietLinks == quiet)
        return;
    m_quietLinks = quiet;
    rebuildHtml();
}

void MarkdownDocument::rebuildHtml()
{
    const OrvaneColor& colors = OrvaneColor::shared();
    NoteMarkdownHtml::Theme theme;
    theme.text = colors.textPrimary();
    theme.link = colors.link();
    theme.secondary = colors.textSecondary();
    theme.codeBackground = colors.surfaceMuted();
    theme.border = colors.border();
    theme.quietLinks = m_quietLinks;
    // The heading token for the first level, the headline for the last, and
    // a step between them for the second.
    const OrvaneFont& fonts = OrvaneFont::shared();
    const int heading = fonts.heading().pixelSize();
    const int headline = fonts.headline().pixelSize();
    theme.bodySize = fonts.body().pixelSize();
    // The + 1 rounds the halved sum up: 20 and 15 give (20 + 15 + 1) / 2 = 18.
    theme.headingSizes = {heading, (heading + headline + 1) / 2, headline};
    const QString html = NoteMarkdownHtml::render(m_markdown, theme);
    if (html == m_html)
        return;
    m_html = html;
    Q_EMIT htmlChanged();
}

void MarkdownDocument::pressed(qreal, qreal, qreal, qreal) {}

bool MarkdownDocument::followOwnLink(const QString&)
{
    return false;
}

void MarkdownDocument::activateLink(const QString& link)
{
    if (followOwnLink(link))
        return;
    const QUrl url(link);
    if (!NoteMarkdownHtml::isOpenable(url)) {
        // Only the scheme is logged, so the address itself stays out of the log.
        qCInfo(lcMarkdown).noquote() << u"note link not opened: scheme %1"_s.arg(url.scheme());
        return;
    }
    // setLinkOpener() can leave an empty function here, and calling one would throw.
    if (m_openLink)
        m_openLink(url);
}

} // namespace orvane
