/*
 * Turns a note's Markdown into a document whose citation links open a popover. setNote() builds
 * the rendering, and followOwnLink() looks up one of its spans by the index in the clicked link;
 * pressed() must have stored the place of the click before that. resolve() then asks for the
 * transcript, finds the quote and sets the active citation, from which the popover's getters read.
 */
#include "NoteDetail/CitedNoteDocument.h"

#include "Markdown/NoteMarkdownHtml.h"

#include "OrvaneClient/Transcript/SpeakerIdentity.h"
#include "OrvaneDesktopAppCore/CitationPopoverAnchor.h"

#include <QPointer>

namespace orvane {

CitedNoteDocument::CitedNoteDocument(QObject* parent)
    : MarkdownDocument(parent)
{
    setQuietLinks(true);
}

void CitedNoteDocument::setNote(const QString& markdown, const QList<NoteCitationMeta>& metadata)
{
    // The same note set again returns here, so the Markdown is not rendered a second time.
    if (markdown == m_markdown && metadata == m_metadata)
        return;
    m_markdown = markdown;
    m_metadata = metadata;
    m_rendering = NoteCitationDisplay::rendering(markdown, metadata);
    setMarkdown(m_rendering.displayMarkdown);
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
    // A closed popover and a citation without a click point both give the empty rectangle.
    return m_active && m_active->anchor ? *m_active->anchor : QRectF();
}

void CitedNoteDocument::pressed(qreal x, qreal y, qreal width, qreal height)
{
    m_lastClick = CitationPopoverAnchor::anchorRect(QPointF(x, y), QRectF(0, 0, width, height));
}

bool CitedNoteDocument::followOwnLink(const QString& link)
{
    const std::optional<qint64> index = NoteMarkdownHtml::citationIndex(link);
    if (!index)
        return false;
    // An index past the spans opens nothing, yet the link still counts as handled: with 3 spans,
    // index 3 skips resolve() and the method returns true.
    if (*index < m_rendering.spans.size())
        resolve(m_rendering.spans.at(*index), m_lastClick);
    return true;
}

QCoro::Task<void> CitedNoteDocument::resolve(NoteCitations::Span span, std::optional<QRectF> anchor)
{
    QPointer<CitedNoteDocument> self(this);
    std::optional<QList<TranscriptSegment>> segments;
    if (m_resolveSegments)
        segments = co_await m_resolveSegments();
    // The document can be destroyed during the wait, and m_metadata below belongs to it.
    if (!self)
        co_return;
    const std::optional<CitationResolution::Quote> quote = CitationResolution::quote(span.ref, m_metadata, segments);
    if (!quote)
        co_return;
    std::optional<QString> speakerName;
    if (quote->speaker) {
        // Without segments the speaker order is an empty list.
        const QStringList ordered = SpeakerIdentity::orderedSpeakers(segments.value_or(QList<TranscriptSegment>()));
        speakerName = SpeakerIdentity::displayName(*quote->speaker, ordered);
    }
    setActive(ActiveCitation{span.ref, *quote, speakerName, anchor});
}

void CitedNoteDocument::jump()
{
    if (!m_active || !m_active->quote.segmentID)
        return;
    // Copied first, because setActive() empties the m_active that holds this string.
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
