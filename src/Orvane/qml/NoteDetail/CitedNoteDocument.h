#pragma once

#include "Markdown/MarkdownDocument.h"

#include "OrvaneClient/Notes/NoteCitationDisplay.h"
#include "OrvaneClient/Wire/CitationResolution.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The note document with working citations: the Markdown as rich text in
// which each resolvable citation is a link, and the popover that a click on
// one opens at the clicked point with the quoted passage. Every other link
// opens on the desktop only when its scheme is safe. Main thread only.
class CitedNoteDocument : public MarkdownDocument {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the note detail pane")
    Q_PROPERTY(bool popoverOpen READ popoverOpen NOTIFY activeCitationChanged)
    Q_PROPERTY(QString popoverSourceLabel READ popoverSourceLabel NOTIFY activeCitationChanged)
    Q_PROPERTY(QString popoverSpeakerName READ popoverSpeakerName NOTIFY activeCitationChanged)
    Q_PROPERTY(QString popoverQuoteText READ popoverQuoteText NOTIFY activeCitationChanged)
    Q_PROPERTY(bool popoverCanJump READ popoverCanJump NOTIFY activeCitationChanged)
    // Where the popover points, in the document's coordinates; an empty
    // rectangle means the document's centre.
    Q_PROPERTY(QRectF popoverAnchor READ popoverAnchor NOTIFY activeCitationChanged)

public:
    using ResolveSegments = std::function<QCoro::Task<std::optional<QList<TranscriptSegment>>>()>;

    struct ActiveCitation {
        NoteCitations::Ref id;
        CitationResolution::Quote quote;
        std::optional<QString> speakerName;
        std::optional<QRectF> anchor;
    };

    // Citation numbers read like text.
    explicit CitedNoteDocument(QObject* parent = nullptr);

    void setNote(const QString& markdown, const QList<NoteCitationMeta>& metadata);
    void setResolveSegments(ResolveSegments resolve) { m_resolveSegments = std::move(resolve); }

    const CitedNoteRendering& rendering() const { return m_rendering; }
    const std::optional<ActiveCitation>& activeCitation() const { return m_active; }
    bool popoverOpen() const { return m_active.has_value(); }
    QString popoverSourceLabel() const;
    QString popoverSpeakerName() const;
    QString popoverQuoteText() const;
    bool popoverCanJump() const;
    QRectF popoverAnchor() const;

    void pressed(qreal x, qreal y, qreal width, qreal height) override;
    // "Vis i transkript": closes the popover, then asks for the jump.
    Q_INVOKABLE void jump();
    Q_INVOKABLE void dismiss();

    // Awaitable form of a citation click, for the resolution task.
    QCoro::Task<void> resolve(NoteCitations::Span span, std::optional<QRectF> anchor);

Q_SIGNALS:
    void activeCitationChanged();
    void jumpRequested(const QString& segmentID);

protected:
    bool followOwnLink(const QString& link) override;

private:
    void setActive(std::optional<ActiveCitation> active);

    QString m_markdown;
    QList<NoteCitationMeta> m_metadata;
    CitedNoteRendering m_rendering;
    ResolveSegments m_resolveSegments;
    std::optional<QRectF> m_lastClick;
    std::optional<ActiveCitation> m_active;
};

} // namespace orvane
