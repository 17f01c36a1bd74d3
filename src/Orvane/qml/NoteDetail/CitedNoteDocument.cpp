#include "NoteDetail/CitedNoteDocument.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "NoteDetail/NoteMarkdownHtml.h"

#include "OrvaneClient/Transcript/SpeakerIdentity.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesktopAppCore/CitationPopoverAnchor.h"

#include <QDesktopServices>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {

CitedNoteDocument::CitedNoteDocument(QObject* parent)
    : QObject(parent),
      m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &CitedNoteDocument::rebuildHtml);
}

void CitedNoteDocument::setNote(const QString& markdown, const QList<NoteCitationMeta>& metadata)
{
    if (markdown == m_markdown && metadata == m_metadata && !m_html.isEmpty())
        return;
    m_markdown = markdown;
    m_metadata = metadata;
    m_rendering = NoteCitationDisplay::rendering(markdown, metadata);
    rebuildHtml();
}

void CitedNoteDocument::setQuietLinks(bool quiet)
{
    if (m_quietLinks == quiet)
        return;
    m_quietLinks = quiet;
    rebuildHtml();
}

void CitedNoteDocument::rebuildHtml()
{
    const OrvaneColor& colors = OrvaneColor::shared();
    NoteMarkdownHtml::Theme theme;
    theme.text = colors.textPrimary();
    theme.link = colors.link();
    theme.secondary = colors.textSecondary();
    theme.codeBackground = colors.surfaceMuted();
    theme.border = colors.border();
    theme.quietLinks = m_quietLinks;
    const QString html = NoteMarkdownHtml::render(m_rendering.displayMarkdown, theme);
    if (html == m_html)
        return;
    m_html = html;
    Q_EMIT htmlChanged();
}

QString CitedNoteDocument::popoverSourceLabel() const
{
    return m_active ? m_active->quote.sourceLabel.toUpper() : QString();
}

QString CitedNoteDocument::popoverSpeakerName() const
{
    return m_active ? m_active->speakerName.value_or(QString()) : QString();
}

QString CitedNoteDocument::popoverQuoteText() const
{
    return m_active ? m_active->quote.quoteText.value_or(QString()) : QString();
}

bool CitedNoteDocument::popoverCanJump() const
{
    return m_active && m_active->quote.segmentID.has_value();
}

QRectF CitedNoteDocument::popoverAnchor() const
{
    return m_active && m_active->anchor ? *m_active->anchor : QRectF();
}

void CitedNoteDocument::pressed(qreal x, qreal y, qreal width, qreal height)
{
    m_lastClick = CitationPopoverAnchor::anchorRect(QPointF(x, y), QRectF(0, 0, width, height));
}

void CitedNoteDocument::activateLink(const QString& link)
{
    if (const std::optional<qint64> index = NoteMarkdownHtml::citationIndex(link)) {
        if (*index < m_rendering.spans.size())
            resolve(m_rendering.spans.at(*index), m_lastClick);
        return;
    }
    const QUrl url(link);
    if (!NoteMarkdownHtml::isOpenable(url)) {
        qCInfo(lcNoteDetail).noquote() << u"note link not opened: scheme %1"_s.arg(url.scheme());
        return;
    }
    if (m_openLink)
        m_openLink(url);
}

QCoro::Task<void> CitedNoteDocument::resolve(NoteCitations::Span span, std::optional<QRectF> anchor)
{
    QPointer<CitedNoteDocument> self(this);
    std::optional<QList<TranscriptSegment>> segments;
    if (m_resolveSegments)
        segments = co_await m_resolveSegments();
    if (!self)
        co_return;
    const std::optional<CitationResolution::Quote> quote = CitationResolution::quote(span.ref, m_metadata, segments);
    if (!quote)
        co_return;
    std::optional<QString> speakerName;
    if (quote->speaker) {
        const QStringList ordered = SpeakerIdentity::orderedSpeakers(segments.value_or(QList<TranscriptSegment>()));
        speakerName = SpeakerIdentity::displayName(*quote->speaker, ordered);
    }
    setActive(ActiveCitation{span.ref, *quote, speakerName, anchor});
}

void CitedNoteDocument::jump()
{
    if (!m_active || !m_active->quote.segmentID)
        return;
    const QString segmentID = *m_active->quote.segmentID;
    setActive(std::nullopt);
    Q_EMIT jumpRequested(segmentID);
}

void CitedNoteDocument::dismiss()
{
    setActive(std::nullopt);
}

void CitedNoteDocument::setActive(std::optional<ActiveCitation> active)
{
    m_active = std::move(active);
    Q_EMIT activeCitationChanged();
}

} // namespace orvane
